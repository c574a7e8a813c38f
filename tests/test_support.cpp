/*
 * Helpers shared by the tests: a headless start of the kit, guards that restore a process setting
 * when they go (a temporary folder with the current folder, the file-size soft limit with the
 * SIGXFSZ handler, the umask), makers of folder entries that are no regular file, byte fixtures,
 * and ways to run the project's built programs. start_tool builds everything the child needs
 * before it forks. wait_while_running polls the child without reaping it, so wait_for_tool can
 * still collect its status.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/graphs.h"
#include "platform/kit.h"
#include "png_fixture.h"

namespace vesk::test {

// Setting both state structs back to value-initialized objects lets the next start_headless_kit
// begin from the program's initial settings.
void end_kit() {
    dxlib_end();
    kit_state = KitState{};
    draw_state = DrawState{};
}

int start_headless_kit(int width, int height) {
    end_kit();
    if (dxlib_set_headless(true) != 0 || dxlib_set_graph_mode(width, height, 32, 60) != 0)
        return -1;
    return dxlib_init();
}

TempDir::TempDir(bool enter, const std::string& parent) {
    if (!parent.empty()) std::filesystem::create_directories(parent);
    const std::filesystem::path in =
        parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
    // mkdtemp fills in the trailing XXXXXX in place, which is why the template is a mutable string
    // and path_ is taken from it afterwards.
    std::string tmpl = (in / "vesk-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    if (enter) {
        // The old folder is saved only when entering; an empty old_cwd_ tells the destructor to
        // leave the current folder alone.
        old_cwd_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overloads keep the destructor from throwing; going back first means the
    // process is not left inside the folder being removed.
    if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ec);
    std::filesystem::remove_all(path_, ec);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    // A write past the limit then fails with EFBIG instead of ending the process.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is changed, so the hard limit still bounds `bytes`; setrlimit fails, and
    // this throws, when `bytes` exceeds it.
    old_soft_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

// The soft limit is restored before the handler, so no write over the small limit meets SIGXFSZ's
// default action while that limit is still set.
FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_soft_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler_);
}

Umask::Umask(unsigned mask) : old_(::umask(static_cast<mode_t>(mask))) {}

Umask::~Umask() {
    ::umask(static_cast<mode_t>(old_));
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

void TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(file(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(file(name), std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const char* odd_entry_name(OddEntry kind) {
    switch (kind) {
        case OddEntry::pipe:
            return "named pipe";
        case OddEntry::link_to_pipe:
            return "link to a named pipe";
        case OddEntry::folder:
            return "folder";
        case OddEntry::dangling_link:
            return "dangling link";
        case OddEntry::link_to_device:
            return "link to /dev/null";
    }
    return "";
}

void make_odd_entry(OddEntry kind, const std::string& path) {
    namespace fs = std::filesystem;
    // The side pipe is path + "-pipe", e.g. "x-pipe" for "x"; both are removed first so each call
    // starts from nothing.
    const std::string pipe = path + "-pipe";
    fs::remove_all(path);
    fs::remove_all(pipe);
    bool made = true;
    switch (kind) {
        case OddEntry::pipe:
            made = ::mkfifo(path.c_str(), 0644) == 0;
            break;
        case OddEntry::link_to_pipe:
            made = ::mkfifo(pipe.c_str(), 0644) == 0 && ::symlink(pipe.c_str(), path.c_str()) == 0;
            break;
        case OddEntry::folder:
            made = fs::create_directory(path);
            break;
        case OddEntry::dangling_link:
            made = ::symlink((path + "-gone").c_str(), path.c_str()) == 0;
            break;
        case OddEntry::link_to_device:
            made = ::symlink("/dev/null", path.c_str()) == 0;
            break;
    }
    if (!made) throw std::runtime_error("cannot make " + path);
}

void put_u8(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
}
void put_u16(std::vector<uint8_t>& b, uint32_t v) {
    put_u8(b, v);
    put_u8(b, v >> 8);
}
// Bytes go least significant first: put_u32(b, 0x12345678) appends 78 56 34 12, and put_u8 keeps
// only the low byte of v.
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    put_u16(b, v);
    put_u16(b, v >> 16);
}
void put_bytes(std::vector<uint8_t>& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

std::string lines_of(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "!V" + std::to_string(i) + "=1\r\n";
    return text;
}

std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    // Unlike put_u32, IHDR's width and height go most significant byte first, as PNG stores them:
    // a width of 2 gives 00 00 00 02.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<uint8_t>(v >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    put_png_chunk(b, "IHDR", header);
    put_png_chunk(b, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    put_png_chunk(b, "IEND", {});
    return b;
}

std::string source_dir() {
    return VESK_SOURCE_DIR;
}

int run_tool(const std::string& tool, const std::string& arguments) {
    const std::string command = "'" + std::string(VESK_BINARY_DIR) + "/" + tool + "' " + arguments;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int start_tool(const std::string& tool, const std::vector<std::string>& arguments,
               const ToolStart& how) {
    // Everything the child needs is made before the fork: after it, only calls a signal
    // handler could make.
    const std::string path = std::string(VESK_BINARY_DIR) + "/" + tool;
    std::vector<std::string> env;
    // An inherited entry is kept only when no entry of how.env starts with its name including the
    // '=': "HOME=/x" in how.env drops the inherited HOME. The given entries are appended after the
    // kept ones.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(how.env.begin(), how.env.end(),
                         [&](const std::string& set) { return set.rfind(name, 0) == 0; }))
            env.push_back(entry);
    }
    env.insert(env.end(), how.env.begin(), how.env.end());
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // O_CLOEXEC keeps this descriptor itself from reaching the program, while the dup2 copies on 1
    // and 2 do not carry the flag and stay open across execve.
    const int out = ::open(how.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("cannot open " + how.output);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        // Exits with 127 when the folder cannot be entered, the same status as a failed execve
        // below.
        if (!how.folder.empty() && ::chdir(how.folder.c_str()) != 0) ::_exit(127);
        // Ignored dispositions and the blocked-signal mask survive execve, so the test's own
        // settings, such as SIGXFSZ ignored by FileSizeLimit, are undone here.
        for (int s : {SIGXFSZ, SIGTERM, SIGINT, SIGHUP})
            ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Zero sets no limit; otherwise only the soft limit changes, and the hard limit is
        // inherited.
        if (how.file_size_limit != 0) {
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = how.file_size_limit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    if (pid < 0) throw std::runtime_error("cannot start " + tool);
    return pid;
}

int wait_for_tool(int pid) {
    int status = 0;
    // Retries while a signal interrupts the wait; any other waitpid failure returns the status
    // still at 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool wait_while_running(int pid, const std::function<bool()>& ready) {
    // 60000 rounds with a 1 ms sleep between checks bound the wait at about 60 s, plus the time
    // ready() takes.
    for (int i = 0; i < 60000; ++i) {
        if (ready()) return true;
        siginfo_t ended{};  // left to wait_for_tool to reap
        // WNOHANG leaves si_pid at 0 while the child runs, hence the zeroed siginfo; a nonzero
        // si_pid means it has ended, and a failing waitid also stops the wait.
        if (::waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
            return false;
        ::usleep(1000);
    }
    return false;
}

}  // namespace vesk::test
