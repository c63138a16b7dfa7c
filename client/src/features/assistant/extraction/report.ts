/** The report shown after a chapter extraction. Model text is placed as text, never as markup. */
import { html, nothing, type TemplateResult } from 'lit-html';
import type { ExtractionReport } from './apply';

export const REPORT_TIP = '角色与关系请至「角色卡」核对；设定至「世界观」；大纲至「大纲与细纲」；地标至「疆域舆图」待放置列表。';

const cut = (t: string, n: number) => (t.length > n ? `${t.slice(0, n)}…` : t);

/** The four figures: 本次写入, 角色, 设定, 大纲. */
export function reportFigures(r: ExtractionReport): { total: number; characters: number; settings: number; outlines: number } {
  const characters = r.charactersNew.length + r.charactersUpdated.length;
  const settings = r.settingsNew.length + r.settingsUpdated.length;
  const outlines = r.mainOutlines.length + r.detailOutlines.length;
  return { total: characters + settings + outlines + r.relationsAdded.length + r.locationsAdded.length, characters, settings, outlines };
}

function section(title: string, icon: string, count: number, empty: string, items: TemplateResult[]): TemplateResult {
  return html`<section class="xq-extract-section">
    <h4><i class="fa-solid ${icon}" aria-hidden="true"></i> ${title} <span class="xq-extract-section__count">${count}</span></h4>
    ${items.length ? html`<ul>${items}</ul>` : html`<p class="xq-extract-section__empty">${empty}</p>`}
  </section>`;
}

const tagged = (tag: string, text: string, muted = false) =>
  html`<li class=${muted ? 'is-muted' : ''}><span class="xq-extract-tag">${tag}</span> ${text}</li>`;

export function reportTemplate(r: ExtractionReport, onDone: () => void): TemplateResult {
  const f = reportFigures(r);
  const people = [
    ...r.charactersNew.map((c) => tagged('新建', `${c.name} · ${c.affiliation}`)),
    ...r.charactersUpdated.map((c) => tagged('更新', `${c.name} · ${c.affiliation}`)),
  ];
  const settings = [
    ...r.settingsNew.map((s) => tagged('新建', `${s.emoji} ${s.title}`)),
    ...r.settingsUpdated.map((s) => tagged('更新', s.title)),
  ];
  const outlines = [
    ...r.mainOutlines.map((o) => tagged('主线', `${o.title} — ${o.summary}`)),
    ...r.detailOutlines.map((o) => tagged('细纲', `${o.title} — ${o.summary}`)),
  ];
  const relations = [
    ...r.relationsAdded.map((x) => tagged('新建', `${x.source} → ${x.target}（${x.label}）`)),
    ...r.relationsUpdated.map((x) => tagged('更新', `${x.source} → ${x.target}（${x.label}）`)),
    ...r.relationsSkipped.map((x) => tagged('跳过', `${x.source} → ${x.target}（${x.label}） — ${x.reason}`, true)),
  ];
  const places = r.locationsAdded.map((l) => html`<li>${l.name}${l.description ? ` — ${cut(l.description, 40)}` : nothing}</li>`);
  return html`<div class="xq-extract-report" id="novelExtractReport">
    <h3 class="xq-extract-report__title"><i class="fa-solid fa-circle-check" aria-hidden="true"></i> 归纳完成</h3>
    <p class="xq-extract-report__lead">《${r.chapterTitle}》已分析完毕，以下内容已写入项目各模块。</p>
    <div class="xq-extract-figures">
      <div><strong>${f.total}</strong><span>本次写入</span></div>
      <div><strong>${f.characters}</strong><span>角色</span></div>
      <div><strong>${f.settings}</strong><span>设定</span></div>
      <div><strong>${f.outlines}</strong><span>大纲</span></div>
    </div>
    <div class="xq-extract-sections">
      ${section('角色', 'fa-user', people.length, '本章未识别到新角色变动', people)}
      ${section('世界观设定', 'fa-sitemap', settings.length, '本章未提取设定词条', settings)}
      ${section('大纲与细纲', 'fa-list-ul', outlines.length, '本章未提取大纲条目', outlines)}
      ${section('人物关系', 'fa-project-diagram', relations.length, '本章未识别可写入的关系', relations)}
      ${section('疆域地标', 'fa-map-pin', places.length, '本章未识别新地标', places)}
    </div>
    <p class="xq-extract-report__tip">${REPORT_TIP}</p>
    <div class="xq-extract-actions">
      <button type="button" class="vl-btn vl-btn--primary" id="novelExtractDoneBtn" @click=${onDone}>继续创作</button>
    </div>
  </div>`;
}
