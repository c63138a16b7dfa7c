import { describe, expect, it } from 'vitest';
import { createProject } from '../../../../../src/core/model';
import {
  CHAT_BUDGET_CHARS, chatForStorage, loadChat, MAX_MESSAGES, type ChatMessage, type ChatSession, type ChatStore,
} from '../../../../../src/features/assistant/workbench/chat-store';

const msg = (i: number, extra: Partial<ChatMessage> = {}): ChatMessage =>
  ({ id: `m${i}`, role: i % 2 ? 'assistant' : 'user', content: `第${i}条`, ...extra });
const session = (id: string, messages: ChatMessage[]): ChatSession =>
  ({ id, title: id, createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '2026-01-01T00:00:00.000Z', messages });
const chat = (active: string, sessions: ChatSession[]): ChatStore => ({ version: 2, activeSessionId: active, sessions, updatedAt: '' });

describe('stored conversations', () => {
  it('reads a stored store back into shape', () => {
    const project = createProject('书');
    project.xiaoqi = {
      assistantChat: {
        activeSessionId: 'gone',
        sessions: [
          { id: 's1', title: '', messages: [
            { role: 'user', content: '问', streaming: true, contextOpts: { chipIds: ['edit'], smartSummaryAction: 'bogus' } },
            { role: 'assistant', content: '', streaming: true, streamPhase: 'answer' },
            { role: 'robot', content: 'x' },
          ] },
          'junk',
        ],
      },
    };
    const c = loadChat(project);
    expect(c.activeSessionId).toBe('s1'); // the stored active id is gone: the first session
    const [s] = c.sessions;
    expect(s.title).toBe('新对话');
    expect(s.messages).toHaveLength(2);
    expect(s.messages.every((m) => /^msg_\d+_[0-9a-z]{5}$/.test(m.id))).toBe(true);
    expect(s.messages[0]).not.toHaveProperty('streaming');
    expect(s.messages[0].contextOpts).toEqual({ chipIds: ['edit'] });
    // an answer left streaming by an interrupted page ends
    expect(s.messages[1]).toMatchObject({ content: '（生成已中断）' });
    expect(s.messages[1]).not.toHaveProperty('streamPhase');
  });

  it('keeps the last 120 messages of a session and caps the per-message lists', () => {
    const long = Array.from({ length: 130 }, (_, i) => msg(i, { retrievalEntryIds: Array.from({ length: 400 }, (_, k) => `e${k}`) }));
    const out = chatForStorage(chat('s', [session('s', long)]));
    expect(out.sessions[0].messages).toHaveLength(MAX_MESSAGES);
    expect(out.sessions[0].messages[0].id).toBe('m10');
    expect(out.sessions[0].messages[0].retrievalEntryIds).toHaveLength(300);
    // an oversized trace keeps its JSON form: the quoted material gives way, the narrative stays
    const trace = JSON.stringify({ v: 1, narrative: '想'.repeat(500), sources: '料'.repeat(40_000) });
    const kept = chatForStorage(chat('s', [session('s', [msg(1, { thinking: trace })])])).sessions[0].messages[0].thinking!;
    expect(kept.length).toBeLessThan(trace.length);
    expect(JSON.parse(kept)).toMatchObject({ narrative: '想'.repeat(500) });
  });

  it('stays within its size budget: traces go first, then older sessions, then the oldest messages', () => {
    const trace = 'x'.repeat(5000);
    const withTrace = (n: number) => Array.from({ length: n }, (_, i) => msg(i, { thinking: trace }));
    const sessions = [session('active', withTrace(20)), session('old1', withTrace(10)), session('old2', withTrace(10))];

    // budget fits everything without traces: every session stays, only the oldest traces went
    const roomy = chatForStorage(chat('active', sessions), 60_000);
    expect(JSON.stringify(roomy).length).toBeLessThanOrEqual(60_000);
    expect(roomy.sessions.map((s) => s.id)).toEqual(['active', 'old1', 'old2']);
    expect(roomy.sessions[2].messages.some((m) => m.thinking)).toBe(false); // the oldest session lost its traces first
    expect(roomy.sessions[0].messages.at(-1)!.thinking).toBe(trace); // the active session's newest kept theirs

    // a tight budget drops the older sessions, then the oldest messages of the active one
    const tight = chatForStorage(chat('active', sessions), 600);
    expect(JSON.stringify(tight).length).toBeLessThanOrEqual(600);
    expect(tight.sessions.map((s) => s.id)).toEqual(['active']);
    expect(tight.sessions[0].messages.at(-1)!.id).toBe('m19');

    // the live store was not touched
    expect(sessions[2].messages[0].thinking).toBe(trace);
  });

  it('a store of 40 full sessions with traces fits the project budget', () => {
    const big = Array.from({ length: 40 }, (_, s) => session(`s${s}`, Array.from({ length: 120 }, (_, i) => msg(i, {
      content: '答'.repeat(300), thinking: JSON.stringify({ v: 1, narrative: '想'.repeat(300), sources: '料'.repeat(1200) }),
    }))));
    expect(JSON.stringify(big).length).toBeGreaterThan(10 * CHAT_BUDGET_CHARS);
    const out = chatForStorage(chat('s0', big));
    expect(JSON.stringify(out).length).toBeLessThanOrEqual(CHAT_BUDGET_CHARS);
    expect(out.sessions[0].messages).toHaveLength(120);
    expect(out.sessions[0].messages.at(-1)!.content).toBe('答'.repeat(300));
  });
});
