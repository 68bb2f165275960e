/*
 * Performs no desktop action: lookups give empty or false, and the async form calls done before
 * returning.
 */
#include "desktop.h"
namespace shell_ops {
std::string detect_file_manager() { return {}; }
void detect_file_manager_async(std::function<void(std::string)> done) { done({}); }
bool reveal_in_file_manager(const std::string&) { return false; }
std::string pick_folder(GtkWidget*) { return {}; }
void open_url(const std::string&) {}
}
