// The one list of features. Each line installs one feature through its folder's index.ts: it
// registers its modules and contributes to the shell (guards, leave handlers, caches, settings,
// undo targets) before the shell boots. A new feature is one folder under features/ and one line
// here; the order is the order of the sidebar's registrations and of the features' load repairs.

import { installComingModules } from './features/coming-modules';
import { installProjectManager } from './features/project-manager/projects';
import { installManuscript } from './features/manuscript/body';
import { installTheme } from './features/appearance/theme';
import { installRetreat } from './features/appearance/retreat';
import { installSkillTree } from './features/bible/skill-tree';
import { installOutline } from './features/bible/outline';
import { installSettings } from './features/bible/settings';
import { installMaps } from './features/bible/maps';
import { installCharacters } from './features/bible/characters';
import { installRelationGraph } from './features/bible/relation-graph';
import { installLegal } from './features/account/legal';
import { installSignIn } from './features/account/sign-in';
import { installSmartImport } from './features/tools/import';
import { installChapterMirror } from './features/tools/mirror';
import { installBookExport } from './features/tools/book-export';
import { installAssistantWorkbench } from './features/assistant/workbench';
import { installChapterExtraction } from './features/assistant/extraction';
import { installInduction } from './features/assistant/induction';
import { installCloudSync } from './features/cloud/sync';
import { installStatistics } from './features/cloud/statistics';
import { installUserCenter } from './features/cloud/user-center';
import { installBroadcasts } from './features/cloud/broadcasts';
import { installCharDraftTool } from './features/tools/char-draft';
import { installCorrectionTool } from './features/tools/correction';
import { installNamingTool } from './features/tools/naming';
import { installSandbox } from './features/tools/sandbox';
import { installChapterSnapshots } from './features/tools/snapshots';
import { installProjectBackups } from './features/project-manager/backups';

export function installFeatures(): void {
  installComingModules();
  installProjectManager();
  installLegal();
  installSignIn();
  installManuscript();
  installTheme();
  installRetreat();
  installSkillTree();
  installOutline();
  installSettings();
  installMaps();
  installCharacters();
  installRelationGraph();
  installSmartImport();
  installChapterMirror();
  installBookExport();
  installAssistantWorkbench();
  installChapterExtraction();
  installInduction();
  installCloudSync();
  installStatistics();
  installUserCenter();
  installBroadcasts();
  installCharDraftTool();
  installCorrectionTool();
  installNamingTool();
  installSandbox();
  installChapterSnapshots();
  installProjectBackups();
}
