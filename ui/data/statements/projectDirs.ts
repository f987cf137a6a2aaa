import type { Database } from "../db";
import { logger } from "../logger";
import { mapById, toProjectDir, toProjectDirFile, type ProjectDir, type ProjectDirFile } from "../records";

export async function sqlCreateProjectDir(db: Database, args: { id: string; path: string }): Promise<void> {
  logger.debug("sqlCreateProjectDir", args);
  await db.execute("INSERT INTO project_dirs (id, path, created_at) VALUES ($1, $2, datetime('now'));", [
    args.id,
    args.path,
  ]);
}

// Every folder: folders are never soft-deleted.
export async function sqlGetAllProjectDirs(db: Database): Promise<Record<string, ProjectDir>> {
  logger.debug("sqlGetAllProjectDirs");
  const rows = await db.select("SELECT * FROM project_dirs");
  return mapById(rows.map(toProjectDir));
}

export async function sqlGetProjectDirIdByPath(db: Database, args: { path: string }): Promise<string | null> {
  logger.debug("sqlGetProjectDirIdByPath", args);
  const rows = await db.select("SELECT id FROM project_dirs WHERE path = $1", [args.path]);
  return rows.length > 0 ? String(rows[0].id) : null;
}

export async function sqlGetProjectDirById(db: Database, args: { id: string }): Promise<ProjectDir | null> {
  logger.debug("sqlGetProjectDirById", args);
  const rows = await db.select("SELECT * FROM project_dirs WHERE id = $1", [args.id]);
  return rows.length > 0 ? toProjectDir(rows[0]) : null;
}

// Up to ten files of the folder whose relative path contains the query, or,
// for a query with blanks, either of its first two blank-separated pieces (an
// empty piece matches every path). `is_dir = 0` keeps what the host wrote as
// files.
export async function sqlSearchFilesByQuery(
  db: Database,
  args: { project_dir_id: string; query: string | null | undefined },
): Promise<ProjectDirFile[]> {
  logger.debug("sqlSearchFilesByQuery", args);
  const { project_dir_id, query } = args;
  if (!query) return [];
  let rows;
  if (query.includes(" ")) {
    const [first, second] = query.split(" ");
    rows = await db.select(
      "SELECT * FROM project_dirs_files WHERE project_dir_id = $1 AND is_dir = 0 AND (path LIKE '%' || $2 || '%' OR path LIKE '%' || $3 || '%') LIMIT 10",
      [project_dir_id, first, second],
    );
  } else {
    rows = await db.select(
      "SELECT * FROM project_dirs_files WHERE project_dir_id = $1 AND is_dir = 0 AND path LIKE '%' || $2 || '%' LIMIT 10",
      [project_dir_id, query],
    );
  }
  return rows.map(toProjectDirFile);
}
