/*
 * Implements the scheduler by wrapping each UI task in a heap function. A GLib idle or timeout
 * source runs that function once and then frees it. Worker tasks are forwarded to an owned thread
 * pool.
 */
#include "platform/gtk/scheduler.hpp"

#include <glib.h>

namespace vellam::gtk {
namespace {

gboolean runOnce(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removing the source after one run makes every posted task one-shot.
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

GtkScheduler::GtkScheduler(unsigned workers)
    : uiThread_(std::this_thread::get_id()), pool_(std::make_unique<ThreadPool>(workers)) {}

GtkScheduler::~GtkScheduler() { shutDown(); }

void GtkScheduler::postToUi(std::function<void()> task) {
  // The destroy notify frees the task when the source is removed, whether or not it ran.
  g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new std::function<void()>(std::move(task)), deleteTask);
}

void GtkScheduler::postToUiAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), runOnce,
                     new std::function<void()>(std::move(task)), deleteTask);
}

void GtkScheduler::runInPool(std::function<void()> task) {
  if (pool_) pool_->submit(std::move(task));
}

void GtkScheduler::shutDown() {
  stopped_ = true;
  // Once the pool is reset, runInPool drops any further task.
  pool_.reset();
}

}  // namespace vellam::gtk
