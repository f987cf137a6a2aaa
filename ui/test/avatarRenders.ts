// Counts the chat avatars drawn: a chat row draws one each time it renders.
//
//   vi.mock("../kit/Avatars", async (original) =>
//     (await import("../../test/avatarRenders")).countingChatAvatars(original));
//   chatAvatarRenders.count = 0; ...; expect(chatAvatarRenders.count).toBe(2);
import { createElement } from "react";
import type * as Avatars from "../views/kit/Avatars";

export const chatAvatarRenders = { count: 0 };

export async function countingChatAvatars(importOriginal: () => Promise<typeof Avatars>): Promise<typeof Avatars> {
  const original = await importOriginal();
  return {
    ...original,
    ChatAvatar: (props: { name: string }) => {
      chatAvatarRenders.count++;
      return createElement(original.ChatAvatar, props);
    },
  };
}
