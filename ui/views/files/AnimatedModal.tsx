// A small animated modal frame for the file search: a fading backdrop and a
// panel that scales in, rendered into the document body.
import { AnimatePresence, motion } from "motion/react";
import { useEffect, useLayoutEffect, useRef, type FocusEvent, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cn } from "../kit/cn";

interface AnimatedModalProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  children: ReactNode;
  className?: string;
}

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// Two focusable edges around the panel's content keep Tab and Shift+Tab going
// round its own controls: the browser moves the focus as usual, and an edge
// that receives it hands it on to the control at the other end.
function FocusEdge({ to }: { to: "first" | "last" }) {
  const hop = (event: FocusEvent<HTMLSpanElement>) => {
    const panel = event.currentTarget.parentElement;
    const controls = [...(panel?.querySelectorAll<HTMLElement>(TABBABLE) ?? [])].filter(
      (element) => !element.hasAttribute("data-focus-edge"),
    );
    (to === "first" ? controls[0] : controls.at(-1))?.focus();
  };
  return <span tabIndex={0} data-focus-edge="" aria-hidden="true" className="outline-none" onFocus={hop} />;
}

interface PartProps {
  children: ReactNode;
  className?: string;
}

export function AnimatedModal({ open, onOpenChange, children, className }: AnimatedModalProps) {
  // The latest callback, so the window listener needs no re-binding per render.
  const onOpenChangeRef = useRef(onOpenChange);
  onOpenChangeRef.current = onOpenChange;

  // Closing hands the focus back to the control that had it at the opening.
  // A layout effect, so it reads the focus before the content's own effect
  // moves it into the panel.
  useLayoutEffect(() => {
    if (!open) return;
    const opener = document.activeElement as HTMLElement | null;
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") onOpenChangeRef.current(false);
    };
    const overflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      document.body.style.overflow = overflow;
    };
  }, [open]);

  return createPortal(
    <AnimatePresence>
      {open && (
        <motion.div
          className="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.15 }}
          onClick={(event) => {
            if (event.target === event.currentTarget) onOpenChange(false);
          }}
        >
          <motion.div
            role="dialog"
            aria-modal="true"
            className={cn(
              "max-h-[85vh] w-[95vw] max-w-md overflow-hidden rounded-lg bg-background shadow-lg",
              className,
            )}
            initial={{ opacity: 0, scale: 0.95 }}
            animate={{ opacity: 1, scale: 1 }}
            exit={{ opacity: 0, scale: 0.95 }}
            transition={{ duration: 0.15, ease: "easeOut" }}
            onClick={(event) => event.stopPropagation()}
          >
            <FocusEdge to="last" />
            {children}
            <FocusEdge to="first" />
          </motion.div>
        </motion.div>
      )}
    </AnimatePresence>,
    document.body,
  );
}

export function AnimatedModalHeader({ children, className }: PartProps) {
  return <div className={cn("px-6 pt-6", className)}>{children}</div>;
}

export function AnimatedModalTitle({ children, className }: PartProps) {
  return <h2 className={cn("text-lg font-semibold", className)}>{children}</h2>;
}

export function AnimatedModalDescription({ children, className }: PartProps) {
  return <p className={cn("mt-1 text-sm text-muted-foreground", className)}>{children}</p>;
}

export function AnimatedModalContent({
  children,
  className,
  onKeyDown,
}: PartProps & { onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void }) {
  const content = useRef<HTMLDivElement>(null);
  useEffect(() => content.current?.focus(), []);
  return (
    <div ref={content} tabIndex={-1} className={cn("outline-none", className)} onKeyDown={onKeyDown}>
      {children}
    </div>
  );
}
