/*
 * Sends "show_window" to the copy already listening on the loopback port and prints its reply. A
 * socket failure is shown as an error box with the errno number and text, and the function
 * returns. A reply that is not valid UTF-8 throws to the caller.
 */
#include "core/handoff_client.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/loopback_client.h"
#include "support/console.h"
#include "support/utf8.h"
#include "tk/message_box.h"

namespace vantrel {

void run_handoff_client(int port, int wait_ms) {
    std::string reply;
    try {
        reply = platform::loopback_exchange(port, "show_window", wait_ms);
    } catch (const platform::SocketError& e) {
        std::string text = "[Errno " + std::to_string(e.error) + "] " + std::strerror(e.error);
        tk::show_error("錯誤", "啟動Vantrel失敗，因為已有Vantrel的背景程式在執行。嘗試打開視窗失敗 " + text);
        return;
    }
    if (!is_valid_utf8(reply)) throw std::runtime_error("the running instance's reply is not valid UTF-8");
    console::say("來自Quorvin的回應: " + reply);
}

}  // namespace vantrel
