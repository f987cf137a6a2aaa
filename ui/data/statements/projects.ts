import type { Database } from "../db";
import { logger } from "../logger";
import { mapById, toProject, type Project } from "../records";

export async function sqlGetProjectById(db: Database, args: { id: string }): Promise<Project | undefined> {
  logger.debug("sqlGetProjectById", args);
  const rows = await db.select("SELECT * FROM projects WHERE id = $1", [args.id]);
  return rows.length > 0 ? toProject(rows[0]) : undefined;
}

// Soft-deleted projects count too: a workspace whose projects are all
// archived is not seeded again.
export async function sqlCountProjects(db: Database): Promise<number> {
  logger.debug("sqlCountProjects");
  const rows = await db.select("SELECT COUNT(*) as count FROM projects");
  return Number(rows[0].count);
}

export async function sqlGetAllProjects(db: Database): Promise<Record<string, Project>> {
  logger.debug("sqlGetAllProjects");
  const rows = await db.select("SELECT * FROM projects WHERE deleted_at IS NULL");
  return mapById(rows.map(toProject));
}

export async function sqlUpdateProjectById(
  db: Database,
  args: { id: string; name: string; star: boolean },
): Promise<void> {
  logger.debug("sqlUpdateProjectById", args);
  await db.execute(
    "UPDATE projects SET name = $2, star = $3, updated_at = datetime('now') WHERE id = $1",
    [args.id, args.name, args.star],
  );
}

export async function sqlDeleteProjectById(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlDeleteProjectById", args);
  await db.execute("UPDATE projects SET deleted_at = datetime('now') WHERE id = $1", [args.id]);
}

export async function sqlUndoDeleteProjectById(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlUndoDeleteProjectById", args);
  await db.execute("UPDATE projects SET deleted_at = null WHERE id = $1", [args.id]);
}

export async function sqlCreateProject(db: Database, args: { id: string; name: string }): Promise<void> {
  logger.debug("sqlCreateProject", args);
  await db.execute(
    "INSERT INTO projects (id, name, star, img, created_at, updated_at, deleted_at) VALUES ($1, $2, false, null, datetime('now'), datetime('now'), null)",
    [args.id, args.name],
  );
}
