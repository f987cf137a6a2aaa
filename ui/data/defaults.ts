// Fixed values of the first start and of new chats.

// The seeded project, its chat and that chat's first thread share this id.
export const defaultProjectId = "0195e826-98e2-7e9f-9056-1f0ae8fae403";

export const defaultSystemMessage = "You are a helpful assistant";
