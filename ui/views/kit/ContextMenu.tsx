import * as RadixContextMenu from "@radix-ui/react-context-menu";
import * as React from "react";
import { cn } from "./cn";

export const ContextMenu = RadixContextMenu.Root;
export const ContextMenuTrigger = RadixContextMenu.Trigger;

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
