// Page tests run in happy-dom, which has no Web Animations: motion's
// animations would be cancelled mid-way and reported as unhandled errors.
import { configure } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterAll } from "vitest";
import { CONDITION_WAIT_MS } from "./allowances";

MotionGlobalConfig.skipAnimations = true;

// findBy… and waitFor wait for their condition this long, not one second.
configure({ asyncUtilTimeout: CONDITION_WAIT_MS });

// A toast that closes is taken out of its list on a timer of 200 ms that
// sonner does not clear when its Toaster unmounts. Fired after the file's
// window is gone, it throws "window is not defined". Every Toaster is
// unmounted by the last test's cleanup, so no such timer starts after this
// one, and a longer one fires after all of them.
const SONNER_REMOVAL_MS = 200;
afterAll(() => new Promise<void>((resolve) => setTimeout(resolve, SONNER_REMOVAL_MS + 50)));
