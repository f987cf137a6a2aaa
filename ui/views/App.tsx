// The root of the page: the start-up gate, then the two routes.
import { useEffect, useState } from "react";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import { logger } from "../data/logger";
import { initializeApp } from "../data/startup";
import { markPageReady } from "../platform/ready";
import { uiActions, useUiStore } from "../data/uiStore";
import { ArchivePage } from "./lazyViews";
import { LoadingScreen } from "./LoadingScreen";
import { MainLayout } from "./shell/MainLayout";

// Runs the start-up sequence at mount and whenever `initialized` changes;
// reports whether it is still booting.
function useStartup(): boolean {
  const initialized = useUiStore((state) => state.initialized);
  const [booting, setBooting] = useState(true);
  useEffect(() => {
    const controller = new AbortController();
    if (initialized) {
      setBooting(false);
      return () => controller.abort();
    }
    void (async () => {
      setBooting(true);
      try {
        await initializeApp(controller.signal);
      } catch (error) {
        if (!controller.signal.aborted) {
          logger.error("Failed to initialize app:", error);
          uiActions.setInitialized(true);
          uiActions.setLoading(false);
        }
      } finally {
        if (!controller.signal.aborted) setBooting(false);
      }
    })();
    return () => controller.abort();
  }, [initialized]);
  return booting;
}

export function App() {
  useEffect(() => markPageReady(), []);
  const booting = useStartup();
  const loading = useUiStore((state) => state.loading);
  if (booting || loading) return <LoadingScreen />;
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/" element={<MainLayout />} />
        <Route path="/archive" element={<ArchivePage />} />
      </Routes>
    </BrowserRouter>
  );
}
