// The autostart entry: where it goes, and that a launcher reading it by the
// desktop entry rules gets back the program path exactly, as one argument.

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/autostart.h"

namespace vantrel::autostart {
namespace {

void set_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

TEST(AutostartEntry, PathFollowsTheBaseDirectoryRules) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    } cases[] = {
        {"/tmp/cfg", "/tmp/cfg/autostart/Tessary.desktop"},
        {std::nullopt, "/home/reader/.config/autostart/Tessary.desktop"},
        {"", "/home/reader/.config/autostart/Tessary.desktop"},
        {"relative/cfg", "/home/reader/.config/autostart/Tessary.desktop"},  // relative values are ignored
    };
    set_env("HOME", "/home/reader");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        set_env("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(entry_path(), c.expected);
    }
}

// The arguments a launcher makes of the entry. GLib undoes the string
// escapes; "%%" is the one field code a quoted argument may hold; then a
// POSIX shell undoes the quoting, so an unescaped "$" or "`" would show as
// an expansion here.
struct Read {
    std::vector<std::string> argv;
    std::string folder, type, name;
};
Read read_entry(const std::string& text) {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    EXPECT_TRUE(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    auto get = [&](const char* key) {
        gchar* value = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
        std::string s = value ? value : "(missing)";
        g_free(value);
        return s;
    };
    Read out{{}, get("Path"), get("Type"), get("Name")};
    const std::string exec = get("Exec");
    g_key_file_free(file);

    std::string command = "printf '%s\\0' ";
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%') {
            EXPECT_EQ(exec.substr(i, 2), "%%") << "a field code in " << exec;
            ++i;
        }
        command += exec[i];
    }
    FILE* shell = ::popen(command.c_str(), "r");
    if (!shell) {
        ADD_FAILURE() << "no shell";
        return out;
    }
    std::string printed;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) printed.append(buffer, n);
    EXPECT_EQ(::pclose(shell), 0);
    for (size_t at = 0, nul; (nul = printed.find('\0', at)) != std::string::npos; at = nul + 1)
        out.argv.push_back(printed.substr(at, nul - at));
    return out;
}

TEST(AutostartEntry, ProgramPathComesBackAsOneExactArgument) {
    const std::string paths[] = {
        "/home/reader/Books/vantrel",
        "/home/reader/My Books/vantrel",
        "/x/\"quoted\" 'single'/vantrel",
        "/x/$HOME ${PATH} $(id)/vantrel",
        "/x/`id`/vantrel",
        "/x/back\\slash \\\\two \\n/vantrel",
        "/x/100% %f %%u %/vantrel",
        "/x/;|&<>~*?#()[]{}=/vantrel",
        "/x/line\nbreak\ttab\rreturn/vantrel",
        "/x/書庫 ∑/vantrel",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Read read = read_entry(entry_text(path, path + "-folder"));
        EXPECT_EQ(read.argv, (std::vector<std::string>{path, "--background"}));
        EXPECT_EQ(read.folder, path + "-folder");
        EXPECT_EQ(read.type, "Application");
        EXPECT_EQ(read.name, "Tessary");
    }
}

TEST(AutostartEntry, PathThatIsNotUtf8IsRefused) {
    EXPECT_THROW(entry_text("/x/\xff/vantrel", "/x"), std::invalid_argument);
    EXPECT_THROW(entry_text("/x/vantrel", "/\xc3"), std::invalid_argument);
}

}  // namespace
}  // namespace vantrel::autostart
