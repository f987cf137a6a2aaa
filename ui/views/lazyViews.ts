// The parts of the page the first screen does without, each a chunk of its
// own, fetched the first time it is shown: the archive and the dialogs.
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
export const FileSearchDialog = lazyView(
  () => import("./files/FileSearchDialog").then((module) => module.FileSearchDialog),
  { neededWhen: whenOpen },
);
export const LogsDialog = lazyView(() => import("./logs/LogsDialog").then((module) => module.LogsDialog));
export const McpServersDialog = lazyView(() => import("./mcp/McpServersDialog").then((module) => module.McpServersDialog));
// It opens itself when no API key is stored, so it is fetched at once.
export const OnboardingDialog = lazyView(() =>
  import("./settings/OnboardingDialog").then((module) => module.OnboardingDialog),
);
export const SettingsDialog = lazyView(() => import("./settings/SettingsDialog").then((module) => module.SettingsDialog));
