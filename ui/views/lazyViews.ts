// The parts of the page the first screen does without, each a chunk of its
// own, fetched the first time it is shown: the archive and the dialogs. The
// file search, which the Edit Chat dialog opens too, sits beside its dialog.
import { lazyView } from "./kit/lazyView";

const whenOpen = (props: { isOpen: boolean }) => props.isOpen;

export const ArchivePage = lazyView(() => import("./archive/ArchivePage").then((module) => module.ArchivePage));
export const DocsReposDialog = lazyView(() => import("./docs/DocsReposDialog").then((module) => module.DocsReposDialog), {
  neededWhen: whenOpen,
});
export const EditChatDialog = lazyView(() => import("./edit/EditChatDialog").then((module) => module.EditChatDialog));
export const EditProjectDialog = lazyView(() =>
  import("./edit/EditProjectDialog").then((module) => module.EditProjectDialog),
);
export const LogsDialog = lazyView(() => import("./logs/LogsDialog").then((module) => module.LogsDialog));
export const McpServersDialog = lazyView(() => import("./mcp/McpServersDialog").then((module) => module.McpServersDialog));
// It opens itself when no API key is stored, so it is fetched at once.
export const OnboardingDialog = lazyView(() =>
  import("./settings/OnboardingDialog").then((module) => module.OnboardingDialog),
);
export const SettingsDialog = lazyView(() => import("./settings/SettingsDialog").then((module) => module.SettingsDialog));
