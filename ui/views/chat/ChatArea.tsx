import { useEffect } from "react";
import { appActions, useAppStore } from "../../data/appStore";
import { dataSelectors } from "../../data/dataStore";
import { useUiStore } from "../../data/uiStore";
import { useFolderIndexing } from "../files/useFolderIndexing";
import { ChatInput } from "../input/ChatInput";
import { MessageArea } from "./MessageArea";

export function ChatArea() {
  const activeChatId = useAppStore((state) => state.activeChatId);
  const chat = dataSelectors.useChatById(activeChatId);
  const activeThreadId = useUiStore((state) => state.activeThreadId);
  const editMessageId = useUiStore((state) => state.editMessageId);
  const folder = dataSelectors.useProjectDirById(chat?.project_dir_id);
  useFolderIndexing(folder?.id, folder?.path);

  useEffect(() => {
    if (chat && !activeThreadId) appActions.setActiveChatThread(chat.id);
  }, [chat, activeThreadId]);

  if (!chat) return <div className="h-full overflow-hidden" />;
  return (
    <div className="flex h-full flex-col overflow-hidden">
      {activeThreadId && (
        <div className="flex h-full min-w-0 flex-col">
          <MessageArea chat={chat} threadId={activeThreadId} />
          <ChatInput chat={chat} threadId={activeThreadId} editMessageId={editMessageId} />
        </div>
      )}
    </div>
  );
}
