// The page of the route "/archive": loads its snapshot once on entry, then
// shows the archive sidebar beside the archived threads. It mounts none of
// the workspace's dialogs and no toast area.
import { useEffect, useRef, useState } from "react";
import { useThemeClass } from "../../data/theme";
import { ArchiveContent } from "./ArchiveContent";
import { ArchiveSidebar } from "./ArchiveSidebar";
import { archiveActions } from "./archiveStore";

export function ArchivePage() {
  useThemeClass();
  const [loading, setLoading] = useState(true);
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    archiveActions.renewInitialWindow();
    archiveActions
      .initializeArchive()
      .catch((error: unknown) => window.alert("Error loading archived data: " + JSON.stringify(error)))
      .finally(() => setLoading(false));
  }, []);

  if (loading) {
    return (
      <div className="flex h-screen flex-col items-center justify-center gap-4">
        <div className="h-8 w-8 animate-spin rounded-full border-4 border-gray-300 border-t-primary" />
        <p className="text-muted-foreground">Loading archived chats...</p>
      </div>
    );
  }
  return (
    <div className="grid h-screen grid-cols-[auto_1fr] overflow-hidden">
      <ArchiveSidebar />
      <ArchiveContent />
    </div>
  );
}
