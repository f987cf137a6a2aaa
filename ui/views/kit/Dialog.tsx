import * as RadixDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import * as React from "react";
import { cn } from "./cn";

export interface DialogProps {
  open: boolean;
  // Called on Escape, on a click on the overlay and by the close button.
  onClose: () => void;
  children: React.ReactNode;
  className?: string;
  hideCloseButton?: boolean;
  // Where the focus goes once the dialog has closed; by default back to the
  // control that had it when the dialog opened.
  onCloseAutoFocus?: (event: Event) => void;
}

// A controlled dialog: a dimmed overlay and a centred panel that fades and
// zooms in and out.
export function Dialog({ open, onClose, children, className, hideCloseButton, onCloseAutoFocus }: DialogProps) {
  // Radix gives the focus back only to its own trigger element, and these
  // dialogs are opened from anywhere (buttons, menus, the store): the control
  // that had the focus at the opening is kept here instead. A reopening with
  // nothing focused (after a nested search closed) keeps the first one.
  const opener = React.useRef<HTMLElement | null>(null);
  const rememberOpener = () => {
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused !== document.body) opener.current = focused;
  };
  const returnFocus = (event: Event) => {
    onCloseAutoFocus?.(event);
    if (event.defaultPrevented) return;
    event.preventDefault();
    // Radix hands the focus back after the panel is gone; whatever took the
    // focus by then (a dialog opening over it) keeps it.
    const focused = document.activeElement;
    if ((focused === null || focused === document.body) && opener.current?.isConnected) opener.current.focus();
  };
  return (
    <RadixDialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="dialog-overlay fixed inset-0 z-50 bg-black/50" />
        <RadixDialog.Content
          aria-describedby={undefined}
          onOpenAutoFocus={rememberOpener}
          onCloseAutoFocus={returnFocus}
          // A column whose children are never wider than the panel: a long
          // text inside is cut or wrapped, the panel never scrolls sideways.
          className={cn(
            "dialog-content fixed left-1/2 top-1/2 z-50 flex max-h-[85vh] w-[calc(100vw-2rem)] max-w-lg -translate-x-1/2 " +
              "-translate-y-1/2 flex-col gap-4 overflow-x-hidden overflow-y-auto rounded-lg border bg-background p-6 shadow-lg",
            className,
          )}
        >
          {children}
          {!hideCloseButton && (
            <RadixDialog.Close className="absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100 focus:outline-none focus:ring-2 focus:ring-ring">
              <X className="h-4 w-4" />
              <span className="sr-only">Close</span>
            </RadixDialog.Close>
          )}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

type DivProps = React.HTMLAttributes<HTMLDivElement>;

export function DialogHeader({ className, ...props }: DivProps) {
  return <div className={cn("flex flex-col space-y-1.5 text-center sm:text-left", className)} {...props} />;
}

// The part of a dialog that scrolls when the window is short, so the header
// and the footer around it stay in view. The panel then needs "overflow-hidden".
// Its own padding keeps room inside the scrolling box, which clips what lies
// outside it: for the fields' focus rings and for the overlay scroll bar,
// which would otherwise cover the fields' right edges.
export function DialogBody({ className, ...props }: DivProps) {
  return <div className={cn("flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-1", className)} {...props} />;
}

// The fields and footer of a dialog as one form: Enter in a single-line field
// does what the footer's submit button does (and nothing while it is
// disabled). It lays its children out as if they were the panel's own.
export function DialogForm({ onSubmit, className, ...props }: Omit<React.FormHTMLAttributes<HTMLFormElement>, "onSubmit"> & {
  onSubmit: () => void;
}) {
  return (
    <form
      className={cn("contents", className)}
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}
      {...props}
    />
  );
}

export function DialogFooter({ className, ...props }: DivProps) {
  return <div className={cn("flex flex-col-reverse sm:flex-row sm:justify-end sm:space-x-2", className)} {...props} />;
}

export function DialogTitle({ className, ...props }: React.ComponentProps<typeof RadixDialog.Title>) {
  return <RadixDialog.Title className={cn("text-lg font-semibold leading-none tracking-tight", className)} {...props} />;
}

export function DialogDescription({ className, ...props }: React.ComponentProps<typeof RadixDialog.Description>) {
  return <RadixDialog.Description className={cn("text-sm text-muted-foreground", className)} {...props} />;
}
