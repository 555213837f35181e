// How a desktop sees the real program's window on a real X server (Xvfb, when it is
// installed): the X11 window class is the one the desktop entry names in StartupWMClass,
// and the window carries the program's own icon (_NET_WM_ICON) at several sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

#include "RunningProgram.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The value of a key of the desktop entry (as installed, before the prefix is filled in).
std::string DesktopEntryValue(const std::string& key) {
    std::ifstream in(DX_SOURCE_DIR "/packaging/w_dx610.desktop.in");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return "";
}

std::optional<fs::path> FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t begin = 0; begin <= folders.size();) {
        const size_t end = std::min(folders.find(':', begin), folders.size());
        const fs::path candidate = fs::path(folders.substr(begin, end - begin)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return std::nullopt;
}

// One property of a window as 8- or 32-bit items.
std::vector<uint8_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                              uint8_t* format = nullptr) {
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr);
    std::vector<uint8_t> bytes;
    if (reply) {
        const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply));
        bytes.assign(data, data + xcb_get_property_value_length(reply)); // in bytes
        if (format) *format = reply->format;
        free(reply);
    }
    return bytes;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
}

TEST(DesktopIdentity, WindowClassMatchesTheDesktopEntryAndTheWindowHasItsIcon) {
    const auto xvfb = FindInPath("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";

    // Xvfb on a display number it chooses itself, which it writes to the given descriptor
    // (here its standard output; its messages go nowhere).
    dxtest::RunningProgram server({"sh", "-c",
                                   "exec \"$0\" -displayfd 1 -nolisten tcp -screen 0 1024x768x24 "
                                   "2>/dev/null",
                                   xvfb->string()},
                                  dxtest::EnvironmentWithout({}));
    const auto number = server.WaitFor("", 10s);
    ASSERT_TRUE(number && !number->empty()) << server.Output();
    const std::string display = ":" + *number;

    dxtest::TempDir home;
    dxtest::RunningProgram program(
        {DX_REAL_DRIVER_DIR "/W_dx610"},
        dxtest::EnvironmentWithout(
            {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME=", "XDG_CONFIG_HOME="},
            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + home.path().string()}));
    ASSERT_TRUE(program.Started());

    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netWmIcon = Atom(c, "_NET_WM_ICON");

    // The program's top-level windows: the children of the root that carry a class.
    std::map<xcb_window_t, std::string> classes;
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         classes.empty() && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        ASSERT_NE(tree, nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const auto value = Property(c, children[i], XCB_ATOM_WM_CLASS);
            auto* attributes = xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (mapped && !value.empty()) classes[children[i]].assign(value.begin(), value.end());
        }
        free(tree);
    }
    ASSERT_FALSE(classes.empty()) << "no window appeared: " << program.Output();

    const std::string startupClass = DesktopEntryValue("StartupWMClass");
    ASSERT_FALSE(startupClass.empty());
    for (const auto& [window, value] : classes) {
        // WM_CLASS: the instance, a zero byte, the class, a zero byte.
        EXPECT_EQ(value, std::string("w_dx610") + '\0' + startupClass + '\0');

        uint8_t format = 0;
        const auto icon = Property(c, window, netWmIcon, &format);
        ASSERT_EQ(format, 32);
        // Width, height, then width * height ARGB pixels, for each size.
        std::vector<uint32_t> cards(icon.size() / 4);
        memcpy(cards.data(), icon.data(), cards.size() * 4);
        std::vector<uint32_t> sizes;
        bool opaque = false;
        for (size_t at = 0; at + 2 <= cards.size();) {
            const uint32_t w = cards[at], h = cards[at + 1];
            ASSERT_LE(at + 2 + size_t(w) * h, cards.size());
            sizes.push_back(w);
            for (size_t p = at + 2; p < at + 2 + size_t(w) * h; ++p)
                opaque = opaque || (cards[p] >> 24) == 0xFF;
            at += 2 + size_t(w) * h;
        }
        EXPECT_GE(sizes.size(), 3u) << "icon sizes: " << testing::PrintToString(sizes);
        EXPECT_TRUE(opaque) << "the icon is blank";
    }
    xcb_disconnect(c);
    program.Stop();
    server.Stop();
}

} // namespace
