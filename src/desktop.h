/*
 * Declares the desktop operations; file manager detection either returns its string or passes it
 * to a callback.
 */
#pragma once
#include <gtk/gtk.h>
#include <functional>
#include <string>
namespace shell_ops {
std::string detect_file_manager();
void detect_file_manager_async(std::function<void(std::string)> done);
bool reveal_in_file_manager(const std::string& path);
std::string pick_folder(GtkWidget* parent);
void open_url(const std::string& url);
}
