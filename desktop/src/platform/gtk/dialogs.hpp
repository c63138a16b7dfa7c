#pragma once
#include "platform/dialogs.hpp"
#include "platform/gtk/scheduler.hpp"
#include "platform/gtk/window_system.hpp"

namespace vellam::gtk {

// Native pickers shown on the main loop while the calling worker waits for the answer.
class GtkDialogs final : public Dialogs {
 public:
  explicit GtkDialogs(GtkScheduler& scheduler) : scheduler_(scheduler) {}

  // Parent windows are found through this lookup (main loop only).
  void setParentLookup(std::function<GtkWindow*(const std::string& label)> lookup) { parent_ = std::move(lookup); }

  std::optional<std::filesystem::path> pickFolder(const std::string& title, const std::string& parentLabel) override;
  std::optional<std::filesystem::path> pickFile(const std::string& title, const std::vector<FileFilter>& filters,
                                                const std::string& parentLabel) override;

 private:
  std::optional<std::filesystem::path> run(GtkFileChooserAction action, const std::string& title,
                                           const std::vector<FileFilter>& filters, const std::string& parentLabel);

  GtkScheduler& scheduler_;
  std::function<GtkWindow*(const std::string&)> parent_;
};

}  // namespace vellam::gtk
