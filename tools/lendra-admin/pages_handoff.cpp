#include "pages_handoff.h"
#include "catalogue_cmd.h"
#include "labels_cmd.h"
#include "notices_cmd.h"
#include "stocktake_cmd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "collection_cmd.h"
#include "schoolyear_cmd.h"

namespace pages {

bool handsOff(int argc, char** argv)
{
    if (argc < 2) return true;
    // The whole usage text lists the painting commands too.
    for (const char* c : {"labels", "cards", "withdraw", "stocktake", "--help", "-h", "help"})
        if (std::strcmp(argv[1], c) == 0) return true;
    if (std::strcmp(argv[1], "overdue") == 0)
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], "--notices") == 0) return true;
    return schoolyearcmd::paintsPages(argc, argv) || collectioncmd::paintsPages(argc, argv);
}

int handOff()
{
    // The arguments as the kernel holds them: no decoding on the way.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // Read to the end of the stream, since files under /proc report no useful size in advance.
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    // Each argument ends in a NUL: "lendra-admin\0cards\0" is 19 bytes, cut at 12 and 18, and the
    // loop stops at 19 without adding an empty last piece. Empty arguments in between are kept.
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        args.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? all.size() : end + 1;
    }
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    // readlink writes no terminating NUL, so the length must come from n.
    const std::string exe = n > 0 ? std::string(self.data(), std::size_t(n)) : std::string();
    // Keeps the slash: "/usr/bin/lendra-admin" gives "/usr/bin/".
    const std::string dir = exe.substr(0, exe.rfind('/') + 1);
    if (args.empty()) args.emplace_back("lendra-admin");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Beside it in the build, in the private folder once installed.
    std::string program = dir + "lendra-admin-pages";
    if (::access(program.c_str(), X_OK) != 0) program = dir + "../lib/lendra/lendra-admin-pages";
    ::execv(program.c_str(), argv.data());
    // Reached only when execv fails, as on success it does not return.
    std::fprintf(stderr, "无法运行“%s”（%s）：lendra-admin 的安装不完整。\n", program.c_str(), std::strerror(errno));
    return 2;
}

} // namespace pages

// The commands lendra-admin-pages runs; handsOff() sends them there before
// they could be reached here.
namespace labelscmd {
// The list is ignored because handOff reads the arguments again from the kernel.
int labels(const QStringList&) { return pages::handOff(); }
int cards(const QStringList&) { return pages::handOff(); }
} // namespace labelscmd
namespace stocktakecmd {
int withdraw(const QStringList&) { return pages::handOff(); }
int stocktake(const QStringList&) { return pages::handOff(); }
} // namespace stocktakecmd
namespace admincmd {
int overdueNotices(const QStringList&) { return pages::handOff(); }
} // namespace admincmd
