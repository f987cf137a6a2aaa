// The root of the page.
import { useEffect } from "react";

import { markPageReady } from "../platform/ready";
import { LoadingScreen } from "./LoadingScreen";

export function App() {
  useEffect(() => markPageReady(), []);
  return <LoadingScreen />;
}
