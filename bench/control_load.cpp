// Load on a running copy's control port: garbage requests from several
// clients, then silent connections held open, then how fast "show_window" is
// answered. Exits 1 when the server stops answering or answers too slowly.
//   control_load [REQUESTS] [SILENT]
// With "flood" (as root): "show_window" times with no load (the floor), then
// while processes of uid 65534 connect and close as fast as they can.
//   control_load flood [SECONDS] [FLOODERS]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// A show_window round trip slower than this fails the run.
constexpr double kLimitMs = 200;

// Connects to port 1216 on the loopback address; returns the socket, or -1 when the connection
// fails.
int dial() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(1216);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the request (none when empty) and reads until the server closes.
bool exchange(const std::string& request, std::string& reply) {
    int fd = dial();
    if (fd < 0) return false;
    // MSG_NOSIGNAL keeps a server that closed first from raising SIGPIPE in this process; an empty
    // request instead shuts the write side so the server sees end of input at once.
    if (!request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    else ::shutdown(fd, SHUT_WR);
    char buffer[1024];
    reply.clear();
    pollfd p{fd, POLLIN, 0};
    bool closed = false;
    while (::poll(&p, 1, 10'000) == 1) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed = true;
            break;
        }
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return closed;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Round trips of "show_window": sorted times in ms, or empty when one failed.
std::vector<double> show_window_times(int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        std::string reply;
        auto t = Clock::now();
        if (!exchange("show_window", reply) || reply != "Show window success!") return {};
        times.push_back(ms_since(t));
    }
    std::sort(times.begin(), times.end());
    return times;
}

bool report(const char* when, const std::vector<double>& t) {
    if (t.empty()) {
        std::printf("%s: show_window NOT answered\n", when);
        return false;
    }
    // Quantile q is the element at floor(q × size), clamped to the last; with 20 times, 0.5 gives
    // index 10 and 0.99 gives index 19.
    auto at = [&](double q) { return t[std::min(t.size() - 1, static_cast<size_t>(q * static_cast<double>(t.size())))]; };
    long over = std::count_if(t.begin(), t.end(), [](double ms) { return ms > kLimitMs; });
    std::printf("%s: show_window median %.2f ms, 99%% %.2f ms, 99.9%% %.2f ms, max %.2f ms over %zu (%ld over %.0f ms)\n",
                when, at(0.5), at(0.99), at(0.999), t.back(), t.size(), over, kLimitMs);
    // Only the slowest round trip decides pass or fail; the quantiles are printed for reading.
    return t.back() <= kLimitMs;
}

// Connect-and-close from another user until the time is up; the count goes to `out`.
void flood_as_nobody(double seconds, int threads, int out) {
    // The group is dropped before the user, since after setuid the process can no longer change
    // its group; _exit keeps the child from running the parent's exit handlers.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::atomic<long> made{0};
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            while (Clock::now() < end) {
                int fd = dial();
                if (fd >= 0) {
                    ::close(fd);
                    made++;
                }
            }
        });
    for (auto& w : workers) w.join();
    long n = made;
    ::write(out, &n, sizeof n);
    ::_exit(0);
}

int flood(double seconds, int threads) {
    if (::getuid() != 0) {
        std::printf("flood: needs root to connect as uid 65534\n");
        return 1;
    }
    // The floor is taken before any flooder starts.
    bool ok = report("floor, no load", show_window_times(50));
    int result[2];
    if (::pipe(result) != 0) return 1;
    std::vector<pid_t> flooders;
    // Two children with `threads` threads each, so 2 × threads connect loops in all.
    for (int i = 0; i < 2; ++i) {
        pid_t child = ::fork();
        // The child never returns here: flood_as_nobody ends it with _exit.
        if (child == 0) flood_as_nobody(seconds, threads, result[1]);
        flooders.push_back(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the flood is under way
    std::vector<double> times;
    // Measuring starts 200 ms into the flood and stops 0.4 s before its nominal length; for 10 s
    // it covers about 0.2 s to 9.8 s.
    auto end = Clock::now() + std::chrono::duration<double>(seconds - 0.4);
    bool answered = true;
    // One round trip at a time until the deadline, stopping at the first that gets no answer.
    while (Clock::now() < end && answered) {
        auto t = show_window_times(1);
        answered = !t.empty();
        if (answered) times.push_back(t[0]);
    }
    long total = 0;
    for (pid_t child : flooders) {
        long n = 0;
        // Each child writes one long to the shared pipe; the order does not matter because the
        // counts are summed.
        if (::read(result[0], &n, sizeof n) == sizeof n) total += n;
        ::waitpid(child, nullptr, 0);
    }
    std::sort(times.begin(), times.end());
    std::printf("flood: %ld connect-and-close connections of uid 65534 in %.1f s (%.0f/s) from %d threads\n", total,
                seconds, total / seconds, 2 * threads);
    // An unanswered round trip empties the times so report prints NOT answered and fails.
    if (!answered) times.clear();
    ok &= report("during the flood", times);
    std::printf(ok ? "answered within %.0f ms during the flood\n" : "FAILED (limit %.0f ms)\n", kLimitMs);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "flood")
        return flood(argc > 2 ? std::atof(argv[2]) : 10, argc > 3 ? std::atoi(argv[3]) : 4);
    int requests = argc > 1 ? std::atoi(argv[1]) : 10'000;
    int silent_count = argc > 2 ? std::atoi(argv[2]) : 100;
    bool ok = true;

    // A fixed seed makes the random payloads the same in every run.
    std::mt19937 random(1216);
    // Near misses of real commands (trailing newline, wrong case, embedded NUL, trailing 0xff,
    // wrapped in HTTP) and an empty request; each must be closed with no reply.
    std::vector<std::string> garbage{
        "show_window\n", "STOP", "Show_Window", std::string("stop\0", 5), "show_window\xff",
        "POST / HTTP/1.1\r\nHost: 127.0.0.1:1216\r\nContent-Length: 4\r\n\r\nstop", ""};
    for (int i = 0; i < 8; ++i) {
        // Eight buffers of random bytes, 1 to 2048 long.
        std::string noise(1 + random() % 2048, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        garbage.push_back(noise);
    }

    std::atomic<int> next{0}, answered{0}, failed{0};
    auto t0 = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            std::string reply;
            // The shared counter gives each request number to one client only; numbers cycle
            // through the garbage list, so with 15 entries request 16 sends entry 1.
            for (int i; (i = next++) < requests;) {
                if (!exchange(garbage[static_cast<size_t>(i) % garbage.size()], reply)) failed++;
                else if (!reply.empty()) answered++;
            }
        });
    for (auto& t : clients) t.join();
    double load_ms = ms_since(t0);
    std::printf("%d garbage requests from 8 clients: %.0f ms (%.0f requests/s), %d answered, %d failed\n", requests,
                load_ms, requests / (load_ms / 1000), answered.load(), failed.load());
    // Passes only when every garbage request was closed by the server with an empty reply.
    ok &= answered == 0 && failed == 0;
    ok &= report("after the garbage", show_window_times(20));

    std::vector<int> silent;
    // Connections that send nothing and stay open while show_window is timed; failed dials are
    // skipped, so the printed count can be below SILENT.
    for (int i = 0; i < silent_count; ++i)
        if (int fd = dial(); fd >= 0) silent.push_back(fd);
    std::printf("%zu silent connections open\n", silent.size());
    ok &= report("while they wait", show_window_times(20));
    for (int fd : silent) ::close(fd);
    ok &= report("after they closed", show_window_times(20));
    std::printf(ok ? "server stayed up and answered within %.0f ms\n" : "FAILED (limit %.0f ms)\n", kLimitMs);
    return ok ? 0 : 1;
}
