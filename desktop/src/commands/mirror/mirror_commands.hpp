#pragma once
// The chapter file mirror's folder commands. The page never holds a path: picking registers the
// folder and answers an id, and every later command names the folder by that id and its files
// by '/'-separated relative paths, each checked segment by segment and resolved inside the
// folder without following links. Reads, stats, writes and removals come in batches (one call
// for a whole book); each entry succeeds or fails on its own.
//
// "mirror_pick_folder" (no arguments): {folder_id, name}, or null when the writer cancels.
// "mirror_folder_status" ({folderId}): {usable, name}; usable false for an unknown id or a folder
//   that is gone or no longer writable.
// "mirror_stat_files" ({folderId, paths}): [{path, exists, size, mtime_ms, error?}].
// "mirror_read_files" ({folderId, paths}): [{path, data_base64 (null when missing), error?}].
// "mirror_write_files" ({folderId, files: [{path, dataBase64}]}): [{path, ok, size, mtime_ms, error?}];
//   each file is replaced atomically, missing folders are created.
// "mirror_remove_files" ({folderId, paths}): [{path, ok, error?}]; a missing file is no failure.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerMirrorCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
