// Edits a chat: its name, its system message, the files attached to it and
// the project folder it is bound to. Mounted while its flag is set, so its
// fields start from the stored values at each opening. While the file search
// shows, the dialog itself is hidden and keeps its fields.
import { Folder } from "lucide-react";
import { useRef, useState } from "react";
import { toast } from "sonner";
import { dataActions } from "../../data/dataActions";
import { dataSelectors } from "../../data/dataStore";
import { nowIso } from "../../data/helpers";
import { logger } from "../../data/logger";
import type { ChatAttachment, ProjectDirFile } from "../../data/records";
import { uiActions, useUiStore } from "../../data/uiStore";
import { invoke } from "../../platform/invoke";
import { AttachmentChips, withoutEntry } from "../files/AttachmentChips";
import { takeFileTrigger } from "../files/fileTrigger";
import { Button } from "../kit/Button";
import { Dialog, DialogBody, DialogDescription, DialogForm, DialogHeader, DialogTitle } from "../kit/Dialog";
import { Input, Label } from "../kit/Input";
import { FileSearchDialog } from "../files/lazyFileSearchDialog";
import { SaveChangesFooter } from "./SaveChangesFooter";

// A stored attachment shown among picked files: its own fields plus those a
// picked file carries, its absolute path standing in for the relative one.
type StoredAttachmentFile = ChatAttachment &
  Pick<ProjectDirFile, "path" | "last_modified" | "size_bytes"> & { project_dir_id: string | null };

type AttachedFile = ProjectDirFile | StoredAttachmentFile;

const folderPickerOptions = { directory: true, multiple: false, title: "Select Project Directory" };

function storedAttachments(chatId: string | null, dirId: string | null): StoredAttachmentFile[] {
  return dataSelectors.getAttachmentsByChatId(chatId).map((attachment) => ({
    ...attachment,
    path: attachment.absolute_path,
    project_dir_id: dirId,
    last_modified: nowIso(),
    size_bytes: 1,
  }));
}

export function EditChatDialog({ isOpen }: { isOpen: boolean }) {
  const chatId = useUiStore((state) => state.editChatId);
  const chat = dataSelectors.useChatById(chatId);
  const folder = dataSelectors.useProjectDirById(chat?.project_dir_id);
  const [name, setName] = useState(() => chat?.name ?? "");
  const [systemMessage, setSystemMessage] = useState(() => chat?.system_message ?? "");
  const [shownPath, setShownPath] = useState<string | null>(() => folder?.path ?? null);
  const [chips, setChips] = useState<AttachedFile[]>(() => storedAttachments(chatId, chat?.project_dir_id ?? null));
  const [fileSearchOpen, setFileSearchOpen] = useState(false);
  // A double click or a repeated Enter submits again before the first save
  // has closed the dialog; two saves interleaved would each replace the
  // attachments and leave every file attached twice.
  const saving = useRef(false);

  const close = () => {
    uiActions.setEditChatModal(false);
    setName("");
    setSystemMessage("");
    setShownPath(null);
    setChips([]);
  };

  const changeSystemMessage = (next: string) => {
    const { text, triggered } = takeFileTrigger(next, !!folder);
    setSystemMessage(text);
    if (triggered) setFileSearchOpen(true);
  };

  const attachFile = (file: ProjectDirFile) => {
    setChips((current) => [...current, file]);
    setSystemMessage((current) => current + file.name);
    setFileSearchOpen(false);
  };

  // A chosen folder is bound at once, before any save; a failed pick or
  // binding is only logged.
  const chooseFolder = async () => {
    try {
      // The chooser starts in the folder shown, or in the home folder.
      const picked = await invoke<string | null>("plugin:dialog|open", {
        options: { ...folderPickerOptions, defaultPath: shownPath },
      });
      logger.debug("Selected project directory:", picked);
      if (picked === null) return;
      setShownPath(picked);
      if (chat) await dataActions.updateChatPath(chat.id, chat.project_id, picked);
    } catch (error) {
      logger.error("Error setting project directory:", error);
    }
  };

  const trimmedName = name.trim();
  const save = async () => {
    if (!chatId || trimmedName === "" || saving.current) return;
    if (!chat) {
      toast.error("Chat not found");
      return;
    }
    saving.current = true;
    try {
      await dataActions.updateChat(chat.id, trimmedName, chat.star);
      const trimmedMessage = systemMessage.trim();
      if (trimmedMessage !== "") await dataActions.updateChatSystemMessage(chat.id, trimmedMessage);
      if (shownPath) await dataActions.updateChatPath(chat.id, chat.project_id, shownPath);
      await dataActions.attachFilesToChat(chat.id, chips);
      toast.success("Chat updated successfully");
      close();
    } catch (error) {
      logger.error("Error updating chat:", error);
      toast.error("Failed to update chat");
    } finally {
      saving.current = false;
    }
  };

  return (
    <>
      <Dialog open={isOpen && !fileSearchOpen} onClose={close} className="max-w-[500px] overflow-hidden">
        <DialogHeader>
          <DialogTitle className="text-lg">Edit Chat</DialogTitle>
          <DialogDescription>Update your chat name and system message</DialogDescription>
        </DialogHeader>
        <DialogForm onSubmit={() => void save()}>
          <DialogBody>
            <div className="grid grid-cols-1 gap-2">
              <Label htmlFor="chat-name">Chat Name</Label>
              <Input id="chat-name" value={name} placeholder="Enter chat name" onChange={(event) => setName(event.target.value)} />
            </div>
            <div className="grid grid-cols-1 gap-2">
              <Label htmlFor="chat-system-message">
                System Message
                {folder && <span className="ml-1 text-xs font-normal text-muted-foreground">(You can use @@ to attach files)</span>}
              </Label>
              <AttachmentChips
                files={chips}
                onRemove={(id) => setChips((current) => withoutEntry(current, id))}
                chipClassName="border border-teal-700 bg-teal-900 text-teal-50"
              />
              <textarea
                id="chat-system-message"
                value={systemMessage}
                placeholder="Enter system message for the AI"
                onChange={(event) => changeSystemMessage(event.target.value)}
                className="h-32 resize-none rounded-md border border-input bg-background px-3 py-2 text-sm placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
              />
              <p className="text-xs text-muted-foreground">
                This message provides context and instructions to the AI about how to respond.
              </p>
            </div>
            <div className="grid grid-cols-1 gap-2">
              <div className="flex min-w-0 items-center gap-2">
                <Folder className="h-4 w-4 shrink-0" />
                <div title={shownPath ?? undefined} className="glass min-w-0 flex-1 truncate rounded-md px-3 py-2 text-sm">
                  {shownPath ?? <span className="text-muted-foreground">(not specified)</span>}
                </div>
                <Button variant="outline" size="sm" className="shrink-0" onClick={() => void chooseFolder()}>
                  {shownPath ? "Change" : "Set Path"}
                </Button>
              </div>
              <p className="text-xs text-muted-foreground">Specify project root to attach files via typing @@</p>
            </div>
          </DialogBody>
          <SaveChangesFooter onCancel={close} canSave={trimmedName !== ""} />
        </DialogForm>
      </Dialog>
      {folder && (
        <FileSearchDialog
          isOpen={fileSearchOpen}
          onClose={() => setFileSearchOpen(false)}
          onFileSelect={attachFile}
          projectDirId={folder.id}
        />
      )}
    </>
  );
}
