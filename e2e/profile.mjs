// What a start leaves in a profile: the configuration folder, the database
// and the index base folder.
import path from "node:path";

import { requireUi } from "./harness.mjs";

export const Database = requireUi("better-sqlite3");

export const SCHEMA_TABLES = [
  "chat_attachments", "chats", "docs_repos", "message_attachments", "message_tools",
  "messages", "project_dirs", "project_dirs_files", "projects", "threads",
];
export const SCHEMA_INDEXES = ["idx_files_extension", "idx_files_filename", "idx_files_project_dir"];

export const configDir = (profile) => path.join(profile.configHome, "com.vemora.chat");
export const databasePath = (profile) => path.join(configDir(profile), "vemora_chat.db");
export const indexBaseDir = (profile) => path.join(profile.dataHome, "com.vemora.chat", "docs_indices");

// Tables and indexes of the schema, and the migration bookkeeping rows (the
// one table that is neither SQLite's nor the schema's).
export function inspectDatabase(profile) {
  const db = new Database(databasePath(profile), { readonly: true, fileMustExist: true });
  try {
    const names = (type) =>
      db.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name")
        .all(type).map((row) => row.name);
    const tables = names("table");
    const bookkeeping = tables.filter((name) => !SCHEMA_TABLES.includes(name));
    const migrations = bookkeeping.length === 1
      ? db.prepare(`SELECT version, description, success, installed_on, execution_time FROM "${bookkeeping[0]}"`).all()
      : [];
    return {
      tables: tables.filter((name) => SCHEMA_TABLES.includes(name)),
      bookkeeping,
      indexes: names("index"),
      migrations,
    };
  } finally {
    db.close();
  }
}

// Rows of one query on the profile's database, read while the app may run.
export function selectRows(profile, query, ...values) {
  const db = new Database(databasePath(profile), { readonly: true, fileMustExist: true });
  try {
    return db.prepare(query).all(...values);
  } finally {
    db.close();
  }
}

// Ids shaped like the page's time-ordered ones, older than any it makes now,
// so a thread (listed by id) shows the messages the page adds after these.
export function storedMessageId(i) {
  const ms = (Date.UTC(2025, 0, 1) + i).toString(16).padStart(12, "0");
  return `${ms.slice(0, 8)}-${ms.slice(8)}-7000-8000-${i.toString(16).padStart(12, "0")}`;
}

// Adds messages, each [id, content, role], to the live thread of a workspace
// the app seeded, while the app is not running.
export function addMessages(profile, messages) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    const { id } = db.prepare("SELECT id FROM threads WHERE deleted_at IS NULL").get();
    const insert = db.prepare(
      "INSERT INTO messages (id, thread_id, content, role, created_at, updated_at) VALUES (?, ?, ?, ?, datetime('now'), datetime('now'))",
    );
    db.transaction(() => messages.forEach(([messageId, content, role]) => insert.run(messageId, id, content, role)))();
  } finally {
    db.close();
  }
}
