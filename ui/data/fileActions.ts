// Files: the project folder a chat is bound to, the files attached to a chat
// as a whole, the attachment records made from picked files, and the search
// over a folder's indexed files.
import { withDb } from "./db";
import { nowIso } from "./helpers";
import { newId } from "./ids";
import { logger } from "./logger";
import { inBackground, withEntry, withRow, writeThenMirror } from "./mirror";
import { notify } from "./notices";
import type { ChatAttachment, MessageAttachment, ProjectDirFile } from "./records";
import { invoke } from "../platform/invoke";
import { sqlCreateChatAttachment, sqlDeleteChatAttachmentByChatId } from "./statements/chatAttachments";
import { sqlUpdateChatProjectDirById } from "./statements/chats";
import {
  sqlCreateProjectDir,
  sqlGetProjectDirById,
  sqlGetProjectDirIdByPath,
  sqlSearchFilesByQuery,
} from "./statements/projectDirs";

// What an attachment keeps of a file: a chat's stored attachment shown again
// in the Edit Chat dialog qualifies as well as a freshly picked file.
export type AttachableFile = Pick<ProjectDirFile, "absolute_path" | "name" | "ext" | "is_dir">;

export function mapProjectDirFilesToMessageAttachments(messageId: string, files: AttachableFile[]): MessageAttachment[] {
  return files.map(({ absolute_path, name, ext, is_dir }) => ({
    id: newId(),
    message_id: messageId,
    absolute_path,
    name,
    ext,
    is_dir,
  }));
}

export function mapProjectDirFilesToChatAttachments(chatId: string, files: AttachableFile[]): ChatAttachment[] {
  return files.map(({ absolute_path, name, ext, is_dir }) => ({
    id: newId(),
    chat_id: chatId,
    absolute_path,
    name,
    ext,
    is_dir,
  }));
}

async function insertProjectDir(path: string): Promise<string> {
  const id = newId();
  await withDb((db) => sqlCreateProjectDir(db, { id, path }));
  return id;
}

export const fileActions = {
  // Binds the chat to the folder at `path`, reusing the folder's row when the
  // same path text was bound before, and starts indexing it. Indexing and the
  // link update run on in the background; the mirror follows the link update
  // once the database has it.
  async updateChatPath(chatId: string, projectId: string, path: string): Promise<void> {
    const updatedAt = nowIso();
    const dirId = (await withDb((db) => sqlGetProjectDirIdByPath(db, { path }))) ?? (await insertProjectDir(path));
    invoke("index_files", { id: dirId, pathStr: path }).then(
      () => notify("Indexing has been completed"),
      (error: unknown) => logger.error("Error indexing files:", error),
    );
    const dir = await withDb((db) => sqlGetProjectDirById(db, { id: dirId }));
    writeThenMirror(
      () => withDb((db) => sqlUpdateChatProjectDirById(db, { id: chatId, project_id: projectId, project_dir_id: dirId })),
      (current) => {
        const project = current.projects[projectId];
        return {
          ...withRow(current, "projectDirs", dir ?? undefined),
          ...withEntry(current, "chats", chatId, { project_dir_id: dirId, updated_at: updatedAt }),
          ...withEntry(current, "projects", projectId, {
            project_dir_id: project?.project_dir_id ?? dirId,
            updated_at: updatedAt,
          }),
        };
      },
    ).catch((error: unknown) => logger.error("Error updating chat path:", error));
  },

  // Replaces the chat's attachments whole.
  async attachFilesToChat(chatId: string, files: AttachableFile[]): Promise<void> {
    await writeThenMirror(
      async () => {
        await withDb((db) => sqlDeleteChatAttachmentByChatId(db, { id: chatId }));
        const chatAttachments = mapProjectDirFilesToChatAttachments(chatId, files);
        for (const attachment of chatAttachments) inBackground(withDb((db) => sqlCreateChatAttachment(db, attachment)));
        return chatAttachments;
      },
      (current, chatAttachments) => ({ chatAttachments: { ...current.chatAttachments, [chatId]: chatAttachments } }),
    );
  },

  mapProjectDirFilesToMessageAttachments,
  mapProjectDirFilesToChatAttachments,

  searchByQuery: (projectDirId: string, query: string) =>
    withDb((db) => sqlSearchFilesByQuery(db, { project_dir_id: projectDirId, query })),
};
