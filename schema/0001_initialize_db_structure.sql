
CREATE TABLE IF NOT EXISTS projects (
    id TEXT PRIMARY KEY,
    project_dir_id TEXT,
    name TEXT NOT NULL,
    star BOOLEAN NOT NULL DEFAULT 0,
    img TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    FOREIGN KEY (project_dir_id) REFERENCES project_dirs (id) ON DELETE SET NULL
);

CREATE TABLE IF NOT EXISTS chats (
    id TEXT PRIMARY KEY,
    project_id TEXT NOT NULL,
    project_dir_id TEXT,
    name TEXT NOT NULL,
    star BOOLEAN NOT NULL DEFAULT 0,
    system_message TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE CASCADE,
    FOREIGN KEY (project_dir_id) REFERENCES project_dirs (id) ON DELETE SET NULL
);

CREATE TABLE IF NOT EXISTS threads (
    id TEXT PRIMARY KEY,
    chat_id TEXT NOT NULL,
    name TEXT NOT NULL,
    star BOOLEAN NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    FOREIGN KEY (chat_id) REFERENCES chats (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS messages (
    id TEXT PRIMARY KEY,
    thread_id TEXT NOT NULL,
    star BOOLEAN NOT NULL DEFAULT 0,
    content TEXT NOT NULL,
    role TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    FOREIGN KEY (thread_id) REFERENCES threads (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS project_dirs (
    id TEXT PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    created_at TEXT NOT NULL,
    is_indexing BOOLEAN NOT NULL DEFAULT 0,
    indexed_at TEXT
);

-- files + directories --

CREATE TABLE IF NOT EXISTS project_dirs_files (
    id TEXT PRIMARY KEY,
    project_dir_id TEXT NOT NULL,
    path TEXT NOT NULL,
    absolute_path TEXT NOT NULL,
    name TEXT NOT NULL,
    ext TEXT,
    is_dir BOOLEAN NOT NULL DEFAULT 0,
    size_bytes INTEGER,
    last_modified TEXT NOT NULL,
    FOREIGN KEY (project_dir_id) REFERENCES project_dirs (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS message_attachments (
    id TEXT PRIMARY KEY,
    message_id TEXT NOT NULL,
    absolute_path TEXT NOT NULL,
    name TEXT NOT NULL,
    ext TEXT,
    is_dir BOOLEAN NOT NULL DEFAULT 0,
    FOREIGN KEY (message_id) REFERENCES messages (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS chat_attachments (
    id TEXT PRIMARY KEY,
    chat_id TEXT NOT NULL,
    absolute_path TEXT NOT NULL,
    name TEXT NOT NULL,
    ext TEXT,
    is_dir BOOLEAN NOT NULL DEFAULT 0,
    FOREIGN KEY (chat_id) REFERENCES chats (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS docs_repos (
    id TEXT PRIMARY KEY,
    url TEXT NOT NULL UNIQUE,
    dir TEXT,
    status TEXT NOT NULL,
    last_indexed_at TEXT,
    error_message TEXT,
    created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS message_tools (
    id TEXT PRIMARY KEY,
    message_id TEXT NOT NULL,
    call_id TEXT,
    tool_id TEXT NOT NULL,
    tool_args TEXT NOT NULL,
    response_success TEXT,
    response_error TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    FOREIGN KEY (message_id) REFERENCES messages (id) ON DELETE CASCADE
);


-- Indexes for optimized search

CREATE INDEX IF NOT EXISTS idx_files_filename ON project_dirs_files(name);

CREATE INDEX IF NOT EXISTS idx_files_extension ON project_dirs_files(ext);

CREATE INDEX IF NOT EXISTS idx_files_project_dir ON project_dirs_files(project_dir_id);
