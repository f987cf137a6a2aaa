import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, test } from "vitest";
import { Dialog, DialogTitle } from "./Dialog";

afterEach(cleanup);

// The workspace mounts most dialogs only while their flag is set, the
// onboarding keeps its dialog mounted: the focus must come back either way.
function Opener({ mountedWhileOpen }: { mountedWhileOpen: boolean }) {
  const [open, setOpen] = useState(false);
  const dialog = (
    <Dialog open={open} onClose={() => setOpen(false)}>
      <DialogTitle>Panel</DialogTitle>
      <input aria-label="inside" />
    </Dialog>
  );
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <button>other</button>
      {mountedWhileOpen ? open && dialog : dialog}
    </>
  );
}

describe("Dialog focus", () => {
  test.each([true, false])("closing gives the focus back to the control that opened it (mounted only while open: %s)", async (mountedWhileOpen) => {
    render(<Opener mountedWhileOpen={mountedWhileOpen} />);
    const opener = screen.getByText("open");
    opener.focus();
    fireEvent.click(opener);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("inside")));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  test("a control focused while the panel goes away keeps the focus", async () => {
    render(<Opener mountedWhileOpen />);
    const opener = screen.getByText("open");
    opener.focus();
    fireEvent.click(opener);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("inside")));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    const other = screen.getByText("other");
    other.focus();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(document.activeElement).toBe(other);
  });
});
