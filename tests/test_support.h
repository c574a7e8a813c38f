// Shared test helpers: a headless kit, a private temporary folder per test, byte fixtures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk::test {

// Ends the kit and puts its settings and the draw settings back as the program starts with
// them. The engine's own state is reset_engine_state()'s.
void end_kit();
// end_kit(), then starts the kit headless with a back buffer of width x height: 0, or -1
// when it does not start. Fixtures then set only what they need.
int start_headless_kit(int width = 640, int height = 480);

// A fresh folder removed with its contents when the object goes. `enter` makes it the
// current folder for the object's life. It is made in `parent` when given (made when
// missing), else in the system's temporary folder.
class TempDir {
  public:
    explicit TempDir(bool enter = false, const std::string& parent = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void write(const std::string& name, const std::string& bytes) const;

  private:
    std::string path_;
    std::string old_cwd_;
};

// While it lives, no file of the process grows beyond `bytes`: a longer write fails as it
// does on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    uint64_t old_soft_;
    void (*old_handler_)(int);
};

// While it lives, the process's umask is `mask`.
class Umask {
  public:
    explicit Umask(unsigned mask);
    ~Umask();
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    unsigned old_;
};

// Entries that are no regular file, as a player's or maker's folder may hold them.
enum class OddEntry { pipe, link_to_pipe, folder, dangling_link, link_to_device };
constexpr OddEntry kOddEntries[] = {OddEntry::pipe, OddEntry::link_to_pipe, OddEntry::folder,
                                    OddEntry::dangling_link, OddEntry::link_to_device};
const char* odd_entry_name(OddEntry kind);
// Makes one at `path`, replacing what was there; a link's pipe lies beside it.
void make_odd_entry(OddEntry kind, const std::string& path);

// Little-endian appenders for building byte fixtures.
void put_u8(std::vector<uint8_t>& b, uint32_t v);
void put_u16(std::vector<uint8_t>& b, uint32_t v);
void put_u32(std::vector<uint8_t>& b, uint32_t v);
void put_bytes(std::vector<uint8_t>& b, const std::string& s);

// A PNG file whose header gives width x height, with a few bytes of pixel data after it:
// enough for a reader to learn the size, never to decode the picture.
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height);

// A script source of `count` lines, each a statement of its own.
std::string lines_of(int count);

std::string source_dir();  // the repository root

// Runs one of the project's programs from the build folder with `arguments` (shell words,
// quoted by the caller); its exit status, -1 when it did not exit normally.
int run_tool(const std::string& tool, const std::string& arguments);

// How start_tool starts a program: `env` entries (NAME=VALUE) added to the test's
// environment, in `folder` (the test's current folder when empty), its output and error
// streams into `output`, and with a `file_size_limit` (bytes, 0 for none) as `ulimit -f`
// sets one. It meets SIGXFSZ, SIGTERM, SIGINT and SIGHUP as a program started from a
// terminal does.
struct ToolStart {
    std::vector<std::string> env;
    std::string folder;
    std::string output = "/dev/null";
    uint64_t file_size_limit = 0;
};
// Starts one of the project's programs from the build folder beside the test: its process id.
int start_tool(const std::string& tool, const std::vector<std::string>& arguments,
               const ToolStart& how = {});
// Waits for it to end: the status as waitpid gives it.
int wait_for_tool(int pid);
// Polls until `ready` holds (true) or the program ends or 60 s pass (false).
bool wait_while_running(int pid, const std::function<bool()>& ready);

}  // namespace vesk::test
