import { toast, Toaster } from "sonner";
import { useThemeClass } from "../../data/theme";
import { useUiStore } from "../../data/uiStore";
import { setErrorNotice, setPlainNotice } from "../../data/notices";
import { ChatArea } from "../chat/ChatArea";
import {
  EditChatDialog,
  EditProjectDialog,
  LogsDialog,
  McpServersDialog,
  OnboardingDialog,
  SettingsDialog,
} from "../lazyViews";
import { Sidebar } from "./Sidebar";

// The engine reports refused sends and failed replies as error toasts.
setErrorNotice((text) => toast.error(text));
setPlainNotice((text) => toast(text));

// The workspace: sidebar and chat view side by side, the dialogs the ui
// store opens, and the toast area.
export function MainLayout() {
  useThemeClass();
  const settingsOpen = useUiStore((state) => state.settingsModalOpen);
  const editProjectOpen = useUiStore((state) => state.editProjectModalOpen);
  const editChatOpen = useUiStore((state) => state.editChatModalOpen);
  const logsOpen = useUiStore((state) => state.logsModalOpen);
  const mcpServersOpen = useUiStore((state) => state.mcpServersModalOpen);
  return (
    <>
      {/* The one row is the window's height whatever the columns hold: an
          implicit row would grow to the sidebar's full list of projects and
          push both columns' ends out of the window. */}
      <div className="grid h-screen grid-cols-[auto_minmax(0,1fr)] grid-rows-[minmax(0,1fr)] overflow-hidden">
        <Sidebar />
        <ChatArea />
        <OnboardingDialog />
        {settingsOpen && <SettingsDialog />}
        {editProjectOpen && <EditProjectDialog isOpen />}
        {editChatOpen && <EditChatDialog isOpen />}
        {logsOpen && <LogsDialog />}
        {mcpServersOpen && <McpServersDialog isOpen />}
      </div>
      <Toaster
        position="top-right"
        visibleToasts={3}
        duration={4000}
        toastOptions={{
          style: {
            background: "var(--popover)",
            color: "var(--popover-foreground)",
            border: "1px solid var(--border)",
          },
        }}
      />
    </>
  );
}
