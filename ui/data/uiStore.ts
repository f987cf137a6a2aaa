// The state of the workspace's dialogs, of start-up and of sending. In memory
// only: every page load starts from the initial values.
import { create } from "zustand";

export type OnboardingStep = "welcome" | "local_only" | "completed";

export interface UiState {
  initialized: boolean;
  loading: boolean;
  settingsModalOpen: boolean;
  onboardingModalOpen: boolean;
  editProjectModalOpen: boolean;
  editProjectId: string | null;
  editChatModalOpen: boolean;
  editChatId: string | null;
  logsModalOpen: boolean;
  onboardingStep: OnboardingStep;
  mcpServersModalOpen: boolean;
  activeThreadId: string | null;
  editMessageId: string | null;
  isSending: Record<string, boolean>;
}

export const useUiStore = create<UiState>()(() => ({
  initialized: false,
  loading: true,
  settingsModalOpen: false,
  onboardingModalOpen: false,
  editProjectModalOpen: false,
  editProjectId: null,
  editChatModalOpen: false,
  editChatId: null,
  logsModalOpen: false,
  onboardingStep: "welcome",
  mcpServersModalOpen: false,
  activeThreadId: null,
  editMessageId: null,
  isSending: {},
}));

const set = useUiStore.setState;

export const uiActions = {
  setInitialized: (initialized: boolean) => set({ initialized }),
  setLoading: (loading: boolean) => set({ loading }),
  setSettingsModalOpen: (settingsModalOpen: boolean) => set({ settingsModalOpen }),
  setOnboardingModalOpen: (onboardingModalOpen: boolean) => set({ onboardingModalOpen }),
  setEditProjectModal: (editProjectModalOpen: boolean, editProjectId: string | null = null) =>
    set({ editProjectModalOpen, editProjectId }),
  setEditChatModal: (editChatModalOpen: boolean, editChatId: string | null = null) =>
    set({ editChatModalOpen, editChatId }),
  setLogsModalOpen: (logsModalOpen: boolean) => set({ logsModalOpen }),
  setOnboardingStep: (onboardingStep: OnboardingStep) => set({ onboardingStep }),
  setActiveThreadId: (activeThreadId: string | null) => set({ activeThreadId }),
  setEditMessageId: (editMessageId: string | null) => set({ editMessageId }),
  setIsSending: (chatId: string, sending: boolean) =>
    set((state) => ({ isSending: { ...state.isSending, [chatId]: sending } })),
  setMcpServersModalOpen: (mcpServersModalOpen: boolean) => set({ mcpServersModalOpen }),
};

// Whether a reply is being produced for the chat.
export function useIsSending(chatId: string): boolean {
  return useUiStore((state) => state.isSending[chatId] ?? false);
}
