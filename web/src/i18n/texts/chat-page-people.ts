// Texts of the chat page's people panel: friends, requests, group chats, leaving a chat and
// invitations to a project room.
import type { CatalogueRow } from "../catalogue-row";

export const chatPagePeopleTexts: Record<string, CatalogueRow> = {
  "chat.people.title": ["사람", "People", "メンバー"],

  // the chat on screen
  "chat.people.chat.title": ["이 대화", "This chat", "このチャット"],
  "chat.people.chat.invite": ["초대", "Invite", "招待"],
  "chat.people.chat.inviteNamed": ["{name}님을 이 대화에 초대", "Invite {name} to this chat", "{name}さんをこのチャットに招待"],
  "chat.people.chat.invitedShort": ["초대함", "Invited", "招待済み"],
  "chat.people.chat.invited": ["{name}님을 대화에 초대했습니다.", "{name} was invited to the chat.", "{name}さんをチャットに招待しました。"],
  "chat.people.chat.inviteFailed": ["대화에 초대하지 못했습니다.", "Couldn't invite to the chat.", "チャットに招待できませんでした。"],
  "chat.people.chat.leave": ["대화 나가기", "Leave chat", "チャットを退出"],
  "chat.people.chat.leaveConfirm": ["한 번 더 누르면 나갑니다", "Press again to leave", "もう一度押すと退出します"],
  "chat.people.chat.left": ["대화에서 나왔습니다.", "You left the chat.", "チャットを退出しました。"],
  "chat.people.chat.leaveFailed": ["대화에서 나가지 못했습니다.", "Couldn't leave the chat.", "チャットを退出できませんでした。"],

  // project-room invitations from a room's chat
  "chat.people.invite.hint": [
    "친구를 이 프로젝트룸에 멤버로 초대합니다.",
    "Invite friends to this project room as members.",
    "友だちをこのプロジェクトルームにメンバーとして招待します。",
  ],
  "chat.people.invite.send": ["룸에 초대", "Invite to room", "ルームに招待"],
  "chat.people.invite.sendNamed": ["{name}님을 프로젝트룸에 초대", "Invite {name} to the project room", "{name}さんをプロジェクトルームに招待"],
  "chat.people.invite.pendingShort": ["초대 대기", "Pending", "招待中"],
  "chat.people.invite.sent": ["{name}님에게 초대를 보냈습니다.", "Invitation sent to {name}.", "{name}さんに招待を送りました。"],
  "chat.people.invite.failed": ["초대를 보내지 못했습니다.", "Couldn't send the invitation.", "招待を送れませんでした。"],
  "chat.people.invite.friendOnly": ["친구만 초대할 수 있습니다.", "Only friends can be invited.", "招待できるのは友だちだけです。"],
  "chat.people.invite.pendingTitle": ["대기 중인 초대", "Pending invitations", "保留中の招待"],
  "chat.people.invite.none": ["대기 중인 초대가 없습니다.", "No pending invitations.", "保留中の招待はありません。"],
  "chat.people.invite.cancel": ["초대 취소", "Cancel invitation", "招待を取り消す"],
  "chat.people.invite.cancelNamed": ["{name}님 초대 취소", "Cancel the invitation to {name}", "{name}さんへの招待を取り消す"],
  "chat.people.invite.canceled": ["초대를 취소했습니다.", "Invitation canceled.", "招待を取り消しました。"],
  "chat.people.invite.cancelFailed": ["초대를 취소하지 못했습니다.", "Couldn't cancel the invitation.", "招待を取り消せませんでした。"],

  // finding someone
  "chat.people.search.title": ["친구 찾기", "Find people", "友だちを探す"],
  "chat.people.search.failed": ["지금은 찾을 수 없습니다. 잠시 뒤 다시 시도해 주세요.", "Search isn't available right now. Try again shortly.", "今は検索できません。しばらくしてからお試しください。"],
  "chat.people.search.alreadyFriend": ["이미 친구입니다", "Already a friend", "すでに友だちです"],
  "chat.people.search.requestSent": ["친구 요청을 보냈습니다.", "Friend request sent.", "友だち申請を送りました。"],
  "chat.people.search.requestFailed": ["친구 요청을 보내지 못했습니다.", "Couldn't send the friend request.", "友だち申請を送れませんでした。"],

  // requests and friends
  "chat.people.requests.accepted": ["친구 요청을 수락했습니다.", "Friend request accepted.", "友だち申請を承認しました。"],
  "chat.people.requests.rejected": ["친구 요청을 거절했습니다.", "Friend request declined.", "友だち申請を拒否しました。"],
  "chat.people.requests.answerFailed": ["요청에 답하지 못했습니다.", "Couldn't answer the request.", "申請に応答できませんでした。"],
  "chat.people.friends.directNamed": ["{name}님과 대화하기", "Chat with {name}", "{name}さんとチャット"],
  "chat.people.friends.directFailed": ["대화를 열지 못했습니다.", "Couldn't open the chat.", "チャットを開けませんでした。"],
  "chat.people.friends.remove": ["삭제", "Remove", "削除"],
  "chat.people.friends.removeConfirm": ["정말 삭제", "Confirm", "本当に削除"],
  "chat.people.friends.removeNamed": ["{name}님을 친구에서 삭제", "Remove {name} from friends", "{name}さんを友だちから削除"],
  "chat.people.friends.removeConfirmNamed": [
    "한 번 더 누르면 {name}님을 친구에서 삭제합니다",
    "Press again to remove {name} from friends",
    "もう一度押すと{name}さんを友だちから削除します",
  ],
  "chat.people.friends.removed": ["친구에서 삭제했습니다.", "Removed from friends.", "友だちから削除しました。"],
  "chat.people.friends.removeFailed": ["친구를 삭제하지 못했습니다.", "Couldn't remove the friend.", "友だちを削除できませんでした。"],

  // new group chats
  "chat.people.group.title": ["새 그룹 대화", "New group chat", "新しいグループチャット"],
  "chat.people.group.namePlaceholder": ["비우면 멤버 이름으로", "Blank: the members' names", "空欄ならメンバー名"],
  "chat.people.group.pickNamed": ["{name}님을 그룹에 넣기", "Add {name} to the group", "{name}さんをグループに追加"],
  "chat.people.group.created": ["그룹 대화를 만들었습니다.", "Group chat created.", "グループチャットを作成しました。"],
  "chat.people.group.createFailed": ["그룹 대화를 만들지 못했습니다.", "Couldn't create the group chat.", "グループチャットを作成できませんでした。"],
};
