import { AnimatePresence, motion } from "motion/react";
import type { ReactNode } from "react";

// Children that show while `open`, growing and fading in and out.
export function Collapse({ open, className, seconds = 0.2, children }: {
  open: boolean;
  className?: string;
  seconds?: number;
  children: ReactNode;
}) {
  return (
    <AnimatePresence initial={false}>
      {open && (
        <motion.div
          initial={{ height: 0, opacity: 0 }}
          animate={{ height: "auto", opacity: 1 }}
          exit={{ height: 0, opacity: 0 }}
          transition={{ duration: seconds }}
          className={className}
        >
          {children}
        </motion.div>
      )}
    </AnimatePresence>
  );
}
