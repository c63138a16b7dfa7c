// The host's commands and window labels: the one place on the page that spells them. Each entry
// carries its argument and result types; `HostBridge.call` takes an entry, so a call site can
// neither misspell a name nor pass arguments of the wrong shape. Argument keys are camel case,
// result keys snake case, as the host writes them. A cancelled system dialog answers null.

/** One host command: its wire name, with its argument and result types riding along. */
export interface HostCommand<Args extends object = Record<string, never>, Result = unknown> {
  readonly name: string;
  /** Type carriers only; never set at run time. */
  readonly args?: Args;
  readonly result?: Result;
}

export type ArgsOf<C> = C extends HostCommand<infer A, unknown> ? A : never;
export type ResultOf<C> = C extends HostCommand<object, infer R> ? R : never;

import type { HostResult } from './host-api';

const command = <Args extends object = Record<string, never>, Result = null>(name: string): HostCommand<Args, Result> => ({ name });

/** A file of the host's theme image store. */
export interface HostImageFile { absolute_path: string; file_name: string; mime: string }
/** A file read from a folder the writer picked. */
/** A file of a picked folder; one over the host's size limits comes named, `skipped`, without bytes. */
export interface HostFolderFile { name: string; data_base64: string; skipped?: boolean; size?: number }
/** A folder the writer granted to the chapter file mirror, named by the host's id. */
export interface HostMirrorFolder { folder_id: string; name: string }
export interface HostMirrorStatus { usable: boolean; name: string }
/** One file of a mirror folder (`error` when the path was refused or the file unreadable). */
export interface HostMirrorStat { path: string; exists: boolean; size: number; mtime_ms: number; error?: string }
export interface HostMirrorRead { path: string; data_base64: string | null; error?: string }
export interface HostMirrorWrite { path: string; ok: boolean; size: number; mtime_ms: number; error?: string }
export interface HostMirrorRemove { path: string; ok: boolean; error?: string }
/** One automatic backup of a project in the host's backup folder. */
export interface HostBackupEntry { file_name: string; saved_at: string; size: number }
export interface HostPoint { x: number; y: number }
export interface HostSize { width: number; height: number }

interface SecretKey { service: string; account: string }
/** Bounds in logical pixels. */
interface WindowBoundsArgs { x: number; y: number; width: number; height: number }
interface ToolWindowArgs extends Partial<WindowBoundsArgs> { url: string; title: string }

export const HOST_COMMANDS = {
  bootReady: command('host_boot_ready'),
  openExternal: command<{ url: string }>('host_open_external'),

  retreatBegin: command<{ shieldQuote?: string }>('retreat_begin'),
  retreatEnd: command('retreat_end'),

  secretGet: command<SecretKey, string | null>('secret_get'),
  secretSet: command<SecretKey & { secret: string }>('secret_set'),
  secretDelete: command<SecretKey>('secret_delete'),

  themeBgPickStaging: command<Record<string, never>, HostImageFile | null>('theme_bg_pick_staging'),
  themeBgGetStaging: command<Record<string, never>, HostImageFile | null>('theme_bg_get_staging'),
  themeBgGetActive: command<Record<string, never>, HostImageFile | null>('theme_bg_get_active'),
  themeBgCommitStaging: command<Record<string, never>, HostImageFile | null>('theme_bg_commit_staging'),
  themeBgDiscardStaging: command('theme_bg_discard_staging'),
  themeBgClearAll: command('theme_bg_clear_all'),

  /** Writes a project file into a folder the writer picks; answers the written path. */
  exportSaveVellamToFolder: command<{ fileName: string; dataBase64: string }, string | null>('export_save_vellam_to_folder'),
  /** Writes an exported chapter file (".txt" or ".zip") into a folder the writer picks; answers the written path. */
  exportSaveChaptersToFolder: command<{ fileName: string; dataBase64: string }, string | null>('export_save_chapters_to_folder'),
  /** Writes an exported book (".docx", ".epub", ".pdf" or ".txt") into a folder the writer picks; answers the written path. */
  exportSaveBookToFolder: command<{ fileName: string; dataBase64: string }, string | null>('export_save_book_to_folder'),
  /** Writes a project file as the project's newest automatic backup and rotates; answers its backups, newest first. */
  backupSaveProject: command<{ projectId: string; dataBase64: string }, HostBackupEntry[]>('backup_save_project'),
  backupListProject: command<{ projectId: string }, HostBackupEntry[]>('backup_list_project'),
  backupReadProject: command<{ projectId: string; fileName: string }, { file_name: string; data_base64: string }>('backup_read_project'),
  /** Reads the text files of a folder the writer picks. */
  importPickFolderFiles: command<Record<string, never>, HostFolderFile[] | null>('import_pick_folder_files'),

  /** Asks for the mirror's folder and registers it; answers its id and display name. */
  mirrorPickFolder: command<Record<string, never>, HostMirrorFolder | null>('mirror_pick_folder'),
  mirrorFolderStatus: command<{ folderId: string }, HostMirrorStatus>('mirror_folder_status'),
  /** Batches over '/'-separated paths relative to the granted folder. */
  mirrorStatFiles: command<{ folderId: string; paths: string[] }, HostMirrorStat[]>('mirror_stat_files'),
  mirrorReadFiles: command<{ folderId: string; paths: string[] }, HostMirrorRead[]>('mirror_read_files'),
  mirrorWriteFiles: command<{ folderId: string; files: { path: string; dataBase64: string }[] }, HostMirrorWrite[]>('mirror_write_files'),
  mirrorRemoveFiles: command<{ folderId: string; paths: string[] }, HostMirrorRemove[]>('mirror_remove_files'),

  /** Opens (or raises) the detached window of a module tab; an open one is re-addressed to `url`. */
  openModulePopout: command<{ tab: ModulePopoutTab; url: string; title: string }>('open_module_popout'),
  /** Opens (or raises) a tool window at a logical position and inner size. */
  openCorrectTool: command<ToolWindowArgs>('open_correct_tool'),
  openCharDraftTool: command<ToolWindowArgs>('open_char_draft_tool'),
  closeCorrectTool: command('close_correct_tool'),
  closeCharDraftTool: command('close_char_draft_tool'),
  correctToolIsOpen: command<Record<string, never>, boolean>('correct_tool_is_open'),
  charDraftToolIsOpen: command<Record<string, never>, boolean>('char_draft_tool_is_open'),
  /** Applies bounds (logical pixels) to the open tool window. */
  saveCorrectToolWindowBounds: command<WindowBoundsArgs>('save_correct_tool_window_bounds'),
  saveCharDraftToolWindowBounds: command<WindowBoundsArgs>('save_char_draft_tool_window_bounds'),
} as const;

/** The module tabs that may be detached into windows of their own (the host accepts no other). */
export const MODULE_POPOUT_TABS = ['outline', 'setting', 'map', 'character', 'skillTree'] as const;
export type ModulePopoutTab = (typeof MODULE_POPOUT_TABS)[number];

export function isModulePopoutTab(v: unknown): v is ModulePopoutTab {
  return typeof v === 'string' && (MODULE_POPOUT_TABS as readonly string[]).includes(v);
}

/** Window operations on the calling window (`label` names it; the bridge adds it). */
export const WINDOW_COMMANDS = {
  minimize: command<{ label: string }>('window_minimize'),
  maximize: command<{ label: string }>('window_maximize'),
  unmaximize: command<{ label: string }>('window_unmaximize'),
  toggle_maximize: command<{ label: string }>('window_toggle_maximize'),
  is_maximized: command<{ label: string }, boolean>('window_is_maximized'),
  close: command<{ label: string }>('window_close'),
  set_always_on_top: command<{ label: string; value: boolean }>('window_set_always_on_top'),
  is_always_on_top: command<{ label: string }, boolean>('window_is_always_on_top'),
  start_dragging: command<{ label: string }>('window_start_dragging'),
  inner_size: command<{ label: string }, HostSize>('window_inner_size'),
  outer_size: command<{ label: string }, HostSize>('window_outer_size'),
  inner_position: command<{ label: string }, HostPoint>('window_inner_position'),
  outer_position: command<{ label: string }, HostPoint>('window_outer_position'),
} as const;

/** The window operations the page runs on its own window (the rest serve the injected handle). */
export const WINDOW_OPS = [
  'minimize', 'maximize', 'unmaximize', 'toggle_maximize', 'is_maximized',
  'close', 'set_always_on_top', 'is_always_on_top',
] as const satisfies readonly (keyof typeof WINDOW_COMMANDS)[];
export type WindowOp = (typeof WINDOW_OPS)[number];

// ---- window labels: a label names at most one window ----

export const MAIN_WINDOW_LABEL = 'studio';
export const CORRECT_TOOL_LABEL = 'tool-correct';
export const CHAR_DRAFT_TOOL_LABEL = 'tool-char-draft';
export type ToolWindowLabel = typeof CORRECT_TOOL_LABEL | typeof CHAR_DRAFT_TOOL_LABEL;

const MODULE_POPOUT_PREFIX = 'mod-popout-';
const RETREAT_SHIELD_PREFIX = 'retreat-shield-';

/** The label of the detached window of a module tab. */
export function modulePopoutLabel(tab: string): string {
  return `${MODULE_POPOUT_PREFIX}${tab}`;
}

/** The module tab of a detached module window's label; null for any other label. */
export function modulePopoutTab(label: string): string | null {
  return label.startsWith(MODULE_POPOUT_PREFIX) ? label.slice(MODULE_POPOUT_PREFIX.length) : null;
}

/** The label of the n-th retreat shield (one per other monitor). */
export function retreatShieldLabel(n: number): string {
  return `${RETREAT_SHIELD_PREFIX}${n}`;
}

export function isToolWindowLabel(label: string): label is ToolWindowLabel {
  return label === CORRECT_TOOL_LABEL || label === CHAR_DRAFT_TOOL_LABEL;
}

/** A caller of host commands: `HostBridge.call` in the page, a recording fake in tests. Results
 * stay unknown here; the feature reading them checks their shape. */
export type HostCaller = <C extends HostCommand<object, unknown>>(cmd: C, args: ArgsOf<C>) => Promise<HostResult<unknown>>;
