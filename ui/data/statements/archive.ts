import type { Database } from "../db";
import { logger } from "../logger";
import { toChat, toMessage, toProject, toThread, type Chat, type Message, type Project, type Thread } from "../records";

export interface ArchivedData {
  archivedMessages: Message[];
  archivedThreads: Thread[];
  archivedChats: Chat[];
  archivedProjects: Project[];
}

// Everything the archive shows. A message is archived when it, its thread or
// its chat is soft-deleted; the live threads that hold such messages are read
// as well, so that the archive can name them. Every list comes newest id
// first: the archive keeps that order among threads updated in one second.
export async function sqlLoadArchivedData(db: Database): Promise<ArchivedData> {
  logger.debug("sqlLoadArchivedData");
  const messages = (
    await db.select(
      "SELECT m.* FROM messages m LEFT JOIN threads t on m.thread_id = t.id LEFT JOIN chats c on t.chat_id = c.id WHERE m.deleted_at IS NOT NULL OR t.deleted_at IS NOT NULL OR c.deleted_at IS NOT NULL ORDER BY id DESC",
    )
  ).map(toMessage);
  const deletedThreads = (
    await db.select("SELECT * FROM threads WHERE deleted_at IS NOT NULL ORDER BY id DESC")
  ).map(toThread);
  const chats = (await db.select("SELECT * FROM chats ORDER BY id DESC")).map(toChat);
  const projects = (await db.select("SELECT * FROM projects ORDER BY id DESC")).map(toProject);

  const deletedThreadIds = new Set(deletedThreads.map((thread) => thread.id));
  const liveThreadIds = [
    ...new Set(messages.map((m) => m.thread_id).filter((id) => !deletedThreadIds.has(id))),
  ];
  let liveThreads: Thread[] = [];
  if (liveThreadIds.length > 0) {
    const placeholders = liveThreadIds.map((_, index) => `$${index + 1}`).join(", ");
    liveThreads = (
      await db.select(`SELECT * FROM threads WHERE id IN (${placeholders}) ORDER BY id DESC`, liveThreadIds)
    ).map(toThread);
  }

  return {
    archivedMessages: messages,
    archivedThreads: [...deletedThreads, ...liveThreads],
    archivedChats: chats,
    archivedProjects: projects,
  };
}
