import type { Database } from "../db";
import { logger } from "../logger";
import { mapById, toDocsRepo, type DocsRepo } from "../records";
import { maskUrlCredentials } from "../urlCredentials";

export async function sqlGetDocsRepoById(db: Database, args: { id: string }): Promise<DocsRepo> {
  logger.debug("sqlGetDocsRepoById", args);
  const rows = await db.select("SELECT * FROM docs_repos WHERE id = $1", [args.id]);
  if (rows.length === 0) throw new Error(`DocsRepo with id ${args.id} not found`);
  return toDocsRepo(rows[0]);
}

// Newest first.
export async function sqlGetAllDocsRepos(db: Database): Promise<Record<string, DocsRepo>> {
  logger.debug("sqlGetAllDocsRepos");
  const rows = await db.select("SELECT * FROM docs_repos ORDER BY id DESC");
  return mapById(rows.map(toDocsRepo));
}

export async function sqlCreateDocsRepo(
  db: Database,
  args: { id: string; url: string; dir?: string | null },
): Promise<void> {
  logger.debug("sqlCreateDocsRepo", { ...args, url: maskUrlCredentials(args.url) });
  await db.execute(
    "INSERT INTO docs_repos (id, url, dir, status, created_at) VALUES ($1, $2, $3, 'pending', datetime('now'));",
    [args.id, args.url, args.dir ?? null],
  );
}

export async function sqlDeleteDocsRepoById(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlDeleteDocsRepoById", args);
  await db.execute("DELETE FROM docs_repos WHERE id = $1", [args.id]);
}
