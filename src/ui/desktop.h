#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

// What the program hands to the desktop: showing a path in the file manager, naming that file
// manager, the folder chooser and web links. Interface thread only. Every D-Bus call here waits
// at most 2000 ms for its answer.
namespace shell_ops {

namespace desktop_detail {
struct LookupState;
}  // namespace desktop_detail

// The display name of the file manager in use: the kernel's short name of the process that owns
// org.freedesktop.FileManager1, trailing newlines and spaces removed and a lower-case first ASCII
// letter made capital ("nemo" gives "Nemo"); else the display name of the default application
// for folders; else empty text. Blocks for up to 2 s while the bus does not answer.
std::string detect_file_manager();

// A detection started by detect_file_manager_async. It stays live only as long as this handle:
// destroying the handle, assigning another lookup to it or calling cancel() revokes it, and a
// revoked lookup releases its callback at once and never calls it. Move-only; interface thread.
class FileManagerLookup {
  public:
    FileManagerLookup() = default;
    FileManagerLookup(FileManagerLookup&& other) noexcept = default;
    FileManagerLookup& operator=(FileManagerLookup&& other) noexcept {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    FileManagerLookup(const FileManagerLookup&) = delete;
    FileManagerLookup& operator=(const FileManagerLookup&) = delete;
    ~FileManagerLookup() { cancel(); }

    // Revokes the lookup; nothing happens when it has already answered or was never started.
    void cancel() noexcept;
    // True from the start until the callback has been called or the lookup revoked.
    bool pending() const noexcept;

  private:
    friend FileManagerLookup detect_file_manager_async(std::function<void(std::string)> done);
    explicit FileManagerLookup(std::shared_ptr<desktop_detail::LookupState> state) noexcept
        : m_state(std::move(state)) {}
    std::shared_ptr<desktop_detail::LookupState> m_state;
};

// Starts the detection of detect_file_manager() without blocking: the D-Bus question is asked
// asynchronously, and `done` is called exactly once with the same answer, in the thread-default
// main context of the calling thread, never before this function returns, unless the returned
// handle revokes it first. An owner that may be destroyed before the answer comes (up to 2 s)
// keeps the handle as a member, so that `done` can safely capture the owner.
[[nodiscard]] FileManagerLookup detect_file_manager_async(std::function<void(std::string)> done);

// Shows the display path `path` (a file or folder, which need not exist) in the file manager.
// With the user's file_manager_command (SettingsStore) that command is started directly, never
// through a shell: it is split with shell quoting and no expansion, each "%s" in every argument
// becomes `path` (text inside the inserted path is not substituted again), and `path` is
// appended as one more argument when no argument held "%s"; the path is only ever a whole
// argument or part of one and cannot change which program runs. True when it started; a command
// that does not split or cannot start gives false and nothing else is tried, and `problem` (when
// given) is set to a translated sentence that names the command, or its program, and what is
// wrong with it (a quote never closed, a program not found). Without a command,
// the file manager is asked over D-Bus (ShowFolders for a folder, links followed, ShowItems for
// anything else), and when it does not answer the folder (`path` itself, or the item's parent)
// is opened with the desktop's default handler; true when either accepted the request. Blocks
// for up to 2 s while the file manager does not answer.
bool reveal_in_file_manager(const std::string& path, std::string* problem = nullptr);

// Lets the user choose a folder with the desktop's native chooser, modal over the window that
// holds `parent` (may be null). Returns the chosen local folder, or empty text when the user
// cancelled or chose something that is not a local folder. Blocks until the user answers, while
// the chooser runs its own nested main loop.
std::string pick_folder(GtkWidget* parent);

// Asks the desktop to open `url` with its default handler. True when a handler took it; false
// when the desktop has none for links of its kind, or there is no display.
bool open_url(const std::string& url);

}  // namespace shell_ops
