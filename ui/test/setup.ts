// Page tests run in happy-dom, which has no Web Animations: motion's
// animations would be cancelled mid-way and reported as unhandled errors.
import { MotionGlobalConfig } from "motion/react";

MotionGlobalConfig.skipAnimations = true;
