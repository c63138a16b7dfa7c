/*
 * Both pickers go through run(), which builds a native file chooser on the UI loop through
 * callOnUi while the calling worker waits. Each FileFilter becomes a GTK file filter, and the
 * chooser opens in the home folder. An accepted choice gives its local file name. A cancel, a
 * choice with no local name, or an empty callOnUi result gives nullopt.
 */
#include "platform/gtk/dialogs.hpp"

namespace vellam::gtk {

std::optional<std::filesystem::path> GtkDialogs::pickFolder(const std::string& title, const std::string& parentLabel) {
  return run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, {}, parentLabel);
}

std::optional<std::filesystem::path> GtkDialogs::pickFile(const std::string& title,
                                                          const std::vector<FileFilter>& filters,
                                                          const std::string& parentLabel) {
  return run(GTK_FILE_CHOOSER_ACTION_OPEN, title, filters, parentLabel);
}

std::optional<std::filesystem::path> GtkDialogs::run(GtkFileChooserAction action, const std::string& title,
                                                     const std::vector<FileFilter>& filters,
                                                     const std::string& parentLabel) {
  using Answer = std::optional<std::filesystem::path>;
  auto answer = scheduler_.callOnUi<Answer>([&]() -> Answer {
    // With no lookup set, or when the lookup returns null for the label, the picker has no parent
    // window.
    GtkWindow* parent = parent_ ? parent_(parentLabel) : nullptr;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), parent, action, "选择", "取消");
    for (const FileFilter& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
    }
    // Open in the home folder: the default "Recent" view lists nothing to choose from and
    // ignores a typed path.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
    Answer picked;
    // Runs a nested main loop: the windows stay responsive while the picker is open.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      // The call returns null when the choice has no local path, and the answer then stays empty.
      // The returned string is freed here.
      if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
        picked = std::filesystem::path(name);
        g_free(name);
      }
    }
    g_object_unref(chooser);
    return picked;
  });
  // An empty result from callOnUi is treated the same as a cancel.
  return answer ? *answer : std::nullopt;
}

}  // namespace vellam::gtk
