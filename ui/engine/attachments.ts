// Attached files as the model sees them: read afresh for every request and
// appended to the message or system text that carries them.
import { useDataStore } from "../data/dataStore";
import { baseName } from "../data/helpers";
import { logger } from "../data/logger";
import type { ChatAttachment, Message, ProjectDirFile } from "../data/records";
import { fs } from "../platform/fs";
import type { AIMessage } from "./providers/types";

export type AttachmentTexts = Map<string, { messageId: string; content: string }>;

// The first picked file, in list order, that does not exist is reported by
// its path relative to the project folder.
export async function checkFilesExist(files: ProjectDirFile[]): Promise<[true, null] | [false, string]> {
  for (const file of files) {
    if (!(await fs.exists(file.absolute_path))) return [false, `Error: ${file.path} does not exist`];
  }
  return [true, null];
}

// A file attached to several messages is read once per request.
export async function readMessageAttachments(messages: Message[]): Promise<AttachmentTexts> {
  const texts: AttachmentTexts = new Map();
  const { messageAttachments } = useDataStore.getState();
  for (const message of messages) {
    for (const { absolute_path: path } of messageAttachments[message.id] ?? []) {
      if (texts.get(path)?.content) continue;
      try {
        texts.set(path, { messageId: message.id, content: await fs.readTextFile(path) });
      } catch (failure) {
        logger.error("Error reading attachment:", path, failure);
      }
    }
  }
  return texts;
}

export function toProviderMessages(messages: Message[], texts: AttachmentTexts): AIMessage[] {
  const { messageAttachments, messageTools } = useDataStore.getState();
  return messages.map((message) => {
    const attachments = messageAttachments[message.id] ?? [];
    let content = message.content;
    for (const { absolute_path: path } of attachments) {
      const text = texts.get(path)?.content;
      if (text) content += `\n\n${baseName(path)}:\n${text}\n`;
    }
    return {
      role: message.role === "assistant" ? "assistant" : "user",
      content,
      attachments,
      tools: messageTools[message.id] ?? [],
    };
  });
}

// An empty file still adds its heading; a file that cannot be read is left out.
export async function readChatAttachments(rows: ChatAttachment[]): Promise<string> {
  let text = "";
  for (const { absolute_path: path } of rows) {
    try {
      const content = await fs.readTextFile(path);
      text += `\n\n${path}:\n${content}\n\n`;
    } catch (failure) {
      logger.error("Error reading attachment:", path, failure);
    }
  }
  return text;
}
