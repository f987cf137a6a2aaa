import * as RadixContextMenu from "@radix-ui/react-context-menu";
import * as React from "react";
import { cn } from "./cn";

export const ContextMenu = RadixContextMenu.Root;

// The keyboard's requests for a menu: the Menu key and Shift+F10.
function asksForMenu(event: React.KeyboardEvent): boolean {
  return event.key === "ContextMenu" || (event.shiftKey && event.key === "F10");
}

// The web view turns neither key into a contextmenu event, so on the focused
// element they send one of their own, placed under the middle of the element
// as a right click there would be. The menu then takes the focus and moves
// with the arrow keys as after any opening from the keyboard. A row inside a
// trigger that several rows share calls this on its own keys.
export function openMenuFromKeyboard(event: React.KeyboardEvent<Element>): void {
  if (event.defaultPrevented || event.target !== event.currentTarget || !asksForMenu(event)) return;
  event.preventDefault();
  const box = event.currentTarget.getBoundingClientRect();
  event.currentTarget.dispatchEvent(
    new MouseEvent("contextmenu", {
      bubbles: true,
      cancelable: true,
      clientX: box.left + box.width / 2,
      clientY: box.bottom,
    }),
  );
}

export function ContextMenuTrigger({ onKeyDown, ...props }: React.ComponentProps<typeof RadixContextMenu.Trigger>) {
  return (
    <RadixContextMenu.Trigger
      {...props}
      onKeyDown={(event) => {
        onKeyDown?.(event);
        openMenuFromKeyboard(event);
      }}
    />
  );
}

export function ContextMenuContent({ className, ...props }: React.ComponentProps<typeof RadixContextMenu.Content>) {
  return (
    <RadixContextMenu.Portal>
      <RadixContextMenu.Content
        className={cn(
          "menu-content z-50 min-w-[8rem] overflow-hidden rounded-md border bg-popover p-1 text-popover-foreground shadow-md",
          className,
        )}
        {...props}
      />
    </RadixContextMenu.Portal>
  );
}

export interface ContextMenuItemProps extends React.ComponentProps<typeof RadixContextMenu.Item> {
  destructive?: boolean;
}

export function ContextMenuItem({ className, destructive, ...props }: ContextMenuItemProps) {
  return (
    <RadixContextMenu.Item
      className={cn(
        "relative flex cursor-default select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none " +
          "focus:bg-accent focus:text-accent-foreground data-[disabled]:pointer-events-none data-[disabled]:opacity-50",
        destructive && "text-red-600 focus:text-red-600",
        className,
      )}
      {...props}
    />
  );
}
