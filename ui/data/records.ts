// The chat data rows as the page holds them: the column names and values as
// selected, with the flag columns turned into booleans.
import type { SqlRow } from "../platform/sql";

export interface Project {
  id: string;
  project_dir_id: string | null;
  name: string;
  star: boolean;
  img: string | null;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export interface Chat {
  id: string;
  project_id: string;
  project_dir_id: string | null;
  name: string;
  star: boolean;
  system_message: string;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export interface Thread {
  id: string;
  chat_id: string;
  name: string;
  star: boolean;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export type MessageRole = "user" | "assistant";

export interface Message {
  id: string;
  thread_id: string;
  star: boolean;
  content: string;
  role: MessageRole;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export interface MessageAttachment {
  id: string;
  message_id: string;
  absolute_path: string;
  name: string;
  ext: string | null;
  is_dir: boolean;
}

export interface ChatAttachment {
  id: string;
  chat_id: string;
  absolute_path: string;
  name: string;
  ext: string | null;
  is_dir: boolean;
}

export interface MessageTool {
  id: string;
  message_id: string;
  call_id: string | null;
  tool_id: string;
  tool_args: string;
  response_success: string | null;
  response_error: string | null;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
  // The call's thought signature (see ToolCallRequest). Held in memory only:
  // it is needed while the turn goes on, and a restart ends the turn.
  thoughtSignature?: string;
}

export interface DocsRepo {
  id: string;
  url: string;
  dir: string | null;
  status: string;
  last_indexed_at: string | null;
  error_message: string | null;
  created_at: string;
}

export interface ProjectDir {
  id: string;
  path: string;
  created_at: string;
  is_indexing: boolean;
  indexed_at: string | null;
}

export interface ProjectDirFile {
  id: string;
  project_dir_id: string;
  path: string;
  absolute_path: string;
  name: string;
  ext: string | null;
  is_dir: boolean;
  size_bytes: number | null;
  last_modified: string;
}

// Only the stored text "true" is a set flag. The page binds its booleans as
// "true"/"false"; the integers 0 and 1 come from SQL literals and from the
// host, and read as not set.
export function flag(value: unknown): boolean {
  return value === "true";
}

// A select's rows are the call's own, parsed from its answer, so each becomes
// its record in place: a copy would build every stored message a second time
// at start-up. A flag keeps its place among the columns.
function rowMapper<T>(flags: readonly string[]): (row: SqlRow) => T {
  return (row) => {
    const record = row as Record<string, unknown>;
    for (const column of flags) record[column] = flag(record[column]);
    return record as T;
  };
}

function asIs<T>(row: SqlRow): T {
  return row as unknown as T;
}

export const toProject = rowMapper<Project>(["star"]);
export const toChat = rowMapper<Chat>(["star"]);
export const toThread = rowMapper<Thread>(["star"]);
export const toMessage = rowMapper<Message>(["star"]);
export const toMessageAttachment = rowMapper<MessageAttachment>(["is_dir"]);
export const toChatAttachment = rowMapper<ChatAttachment>(["is_dir"]);
export const toProjectDir = rowMapper<ProjectDir>(["is_indexing"]);
export const toProjectDirFile = rowMapper<ProjectDirFile>(["is_dir"]);
export const toMessageTool = asIs<MessageTool>;
export const toDocsRepo = asIs<DocsRepo>;

// Result shapes of the statements: rows keyed by id in selected order, and
// rows grouped by a column, each group in selected order. Ids are UUID text,
// never integer-like, so a plain object keeps its keys in insertion order.
export function mapById<T extends { id: string }>(rows: T[]): Record<string, T> {
  const byId: Record<string, T> = {};
  for (const row of rows) byId[row.id] = row;
  return byId;
}

export function groupBy<T, K extends keyof T>(rows: T[], column: K): Record<string, T[]> {
  const groups: Record<string, T[]> = {};
  for (const row of rows) (groups[String(row[column])] ??= []).push(row);
  return groups;
}
