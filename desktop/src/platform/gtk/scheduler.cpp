#include "platform/gtk/scheduler.hpp"

#include <glib.h>

namespace vellam::gtk {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

GtkScheduler::GtkScheduler(unsigned workers)
    : ui_thread_(std::this_thread::get_id()), pool_(std::make_unique<ThreadPool>(workers)) {}

GtkScheduler::~GtkScheduler() { shut_down(); }

void GtkScheduler::post_to_ui(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(task)), delete_task);
}

void GtkScheduler::post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_once,
                     new std::function<void()>(std::move(task)), delete_task);
}

void GtkScheduler::run_in_pool(std::function<void()> task) {
  if (pool_) pool_->submit(std::move(task));
}

void GtkScheduler::shut_down() {
  stopped_ = true;
  pool_.reset();
}

}  // namespace vellam::gtk
