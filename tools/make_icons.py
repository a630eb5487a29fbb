#!/usr/bin/env python3
"""Writes the application's line icons (24x24, drawn in black, tinted when drawn) to resources/icons/."""
import os

OUT = os.path.join(os.path.dirname(__file__), '..', 'resources', 'icons')
S = 'fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"'
F = 'fill="#000"'

ICONS = {
    'overview': f'<rect x="3" y="4" width="8" height="7" rx="1.5" {S}/><rect x="13" y="4" width="8" height="7" rx="1.5" {S}/><rect x="3" y="13" width="18" height="7" rx="1.5" {S}/>',
    'download': f'<path d="M12 3v11M7.5 9.5 12 14l4.5-4.5" {S}/><path d="M5 14v4.5A1.5 1.5 0 0 0 6.5 20h11a1.5 1.5 0 0 0 1.5-1.5V14" {S}/>',
    'upload': f'<path d="M12 15V3.5M7.5 8 12 3.5 16.5 8" {S}/><path d="M5 12v6.5A1.5 1.5 0 0 0 6.5 20h11a1.5 1.5 0 0 0 1.5-1.5V12" {S}/>',
    'table': f'<rect x="3" y="4" width="18" height="16" rx="2" {S}/><path d="M3 9h18M3 14.5h18M9 4v16M15 4v16" {S}/>',
    'table.plus': f'<path d="M13 20H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v6.5" {S}/><path d="M3 9h18M3 14.5h9.5M9 4v16M15 4v8.5" {S}/><path d="M18.5 15v6M15.5 18h6" {S}/>',
    'list.number': f'<path d="M10 6h10.5M10 12h10.5M10 18h10.5" {S}/><path d="M4 4.5 5.5 3.5v5M4 8.5h3M3.8 11.3a1.5 1.5 0 0 1 2.9.4c0 1.1-2.9 2.3-2.9 3.3h3M3.8 17h1.6a1 1 0 0 1 0 2H4.6h.8a1 1 0 0 1 0 2H3.8" {S}/>',
    'question.square': f'<rect x="3.5" y="3.5" width="17" height="17" rx="3" {S}/><path d="M9.6 9.6a2.4 2.4 0 1 1 3.4 2.2c-.7.3-1 .9-1 1.6v.4" {S}/><circle cx="12" cy="16.8" r="1.05" {F}/>',
    'doc': f'<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3Z" {S}/><path d="M13.8 3.2v4.5h4.5" {S}/>',
    'undo': f'<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3L4.5 9" {S}/><path d="M4.5 4.5V9H9" {S}/>',
    'function': f'<path d="M15.5 4.5c-2.5-.8-4 .3-4.5 2.5L9 17c-.5 2.2-2 3.3-4.5 2.5M7.5 10h7" {S}/><path d="m15 13 5 5m0-5-5 5" {S}/>',
    'map': f'<path d="M3 6.5 9 4l6 2.5L21 4v13.5L15 20l-6-2.5L3 20z M9 4v13.5 M15 6.5V20" {S}/>',
    'tag': f'<path d="M3.5 12.5V4.5a1 1 0 0 1 1-1h8l8 8-9 9z" {S}/><circle cx="8" cy="8" r="1.6" {F}/>',
    'seal': f'<path d="M12 2.8l2.3 1.7 2.8-.2.9 2.7 2.4 1.5-.9 2.7.9 2.7-2.4 1.5-.9 2.7-2.8-.2L12 21.2l-2.3-1.7-2.8.2-.9-2.7-2.4-1.5.9-2.7-.9-2.7 2.4-1.5.9-2.7 2.8.2z" {S}/><path d="m8.5 12 2.4 2.4 4.6-4.8" {S}/>',
    'xseal': f'<path d="M12 2.8l2.3 1.7 2.8-.2.9 2.7 2.4 1.5-.9 2.7.9 2.7-2.4 1.5-.9 2.7-2.8-.2L12 21.2l-2.3-1.7-2.8.2-.9-2.7-2.4-1.5.9-2.7-.9-2.7 2.4-1.5.9-2.7 2.8.2z" {S}/><path d="m9.3 9.3 5.4 5.4m0-5.4-5.4 5.4" {S}/>',
    'diamond': f'<path d="M12 3 21 12 12 21 3 12z" {S}/><path d="M12 3v18L3 12z" {F}/>',
    'sum': f'<path d="M17.5 5H6.5l6 7-6 7h11" {S}/>',
    'equal': f'<rect x="3.5" y="3.5" width="17" height="17" rx="3" {S}/><path d="M8 10h8M8 14h8" {S}/>',
    'network': f'<circle cx="5.5" cy="17.5" r="2.2" {S}/><circle cx="12" cy="6" r="2.2" {S}/><circle cx="18.5" cy="16" r="2.2" {S}/><path d="M6.7 15.6 10.8 8M13.2 8l4.1 6M7.7 17.2l8.6-1" stroke="#000" stroke-width="1.6" stroke-dasharray="1.5 2" fill="none"/>',
    'network.filled': f'<circle cx="5.5" cy="17.5" r="2.4" {F}/><circle cx="12" cy="6" r="2.4" {F}/><circle cx="18.5" cy="16" r="2.4" {F}/><path d="M6.7 15.6 10.8 8M13.2 8l4.1 6M7.7 17.2l8.6-1" stroke="#000" stroke-width="1.6" stroke-dasharray="1.5 2" fill="none"/>',
    'chart.line': f'<path d="M4 3.5v16.5h16.5" {S}/><path d="m7 15 4-5 3.5 3L20 6.5" {S}/>',
    'chart.bar': f'<path d="M3.5 20.5h17" {S}/><rect x="5" y="11" width="3" height="7" rx=".8" {S}/><rect x="10.5" y="5" width="3" height="13" rx=".8" {S}/><rect x="16" y="8.5" width="3" height="9.5" rx=".8" {S}/>',
    'grid': f'<rect x="3.5" y="3.5" width="17" height="17" rx="2" {S}/><path d="M9.2 3.5v17M14.8 3.5v17M3.5 9.2h17M3.5 14.8h17" {S}/>',
    'circle.grid': f'<circle cx="7" cy="7" r="2.3" {S}/><circle cx="17" cy="7" r="2.3" {S}/><circle cx="7" cy="17" r="2.3" {S}/><circle cx="17" cy="17" r="2.3" {S}/><path d="M12 4v16M4 12h16" {S}/>',
    'circle.grid.circle': f'<circle cx="12" cy="12" r="9" {S}/><g {F}><circle cx="8.5" cy="8.5" r="1.3"/><circle cx="12" cy="8.5" r="1.3"/><circle cx="15.5" cy="8.5" r="1.3"/><circle cx="8.5" cy="12" r="1.3"/><circle cx="12" cy="12" r="1.3"/><circle cx="15.5" cy="12" r="1.3"/><circle cx="8.5" cy="15.5" r="1.3"/><circle cx="12" cy="15.5" r="1.3"/><circle cx="15.5" cy="15.5" r="1.3"/></g>',
    'cube': f'<path d="M12 2.8 20 7.2v9.6L12 21.2 4 16.8V7.2z M4 7.2l8 4.4 8-4.4 M12 11.6v9.6" {S}/>',
    'branch': f'<path d="M12 20.5V12M12 12 6 5.5M12 12l6-6.5M3.5 6.5 6 5.5l.8 2.6M20.5 6.5 18 5.5l-.8 2.6" {S}/>',
    'scalemass': f'<path d="M5.5 20.5h13l-2-11h-9z" {S}/><circle cx="12" cy="6" r="2.5" {S}/>',
    'stack': f'<path d="M12 3.5 21 8l-9 4.5L3 8z" {S}/><path d="m3 12 9 4.5 9-4.5M3 16l9 4.5 9-4.5" {S}/>',
    'heart': f'<rect x="3.5" y="3.5" width="17" height="17" rx="3" {S}/><path d="M12 16.5s-4.5-2.8-4.5-5.6A2.3 2.3 0 0 1 12 9.3a2.3 2.3 0 0 1 4.5 1.6c0 2.8-4.5 5.6-4.5 5.6z" {S}/>',
    'scale3d': f'<path d="M12 12V3.5M12 12l-7.5 4.5M12 12l7.5 4.5" {S}/><circle cx="12" cy="3.5" r="1.5" {F}/><circle cx="4.5" cy="16.5" r="1.5" {F}/><circle cx="19.5" cy="16.5" r="1.5" {F}/>',
    'doc.text': f'<path d="M6.5 2.8h7.5l4.5 4.5v13a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1v-16.5a1 1 0 0 1 1-1z M14 2.8v4.5h4.5" {S}/><path d="M8.5 12h7M8.5 15h7M8.5 18h4.5" {S}/>',
    'doc.append': f'<path d="M6.5 2.8h7.5l4.5 4.5v13a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1v-16.5a1 1 0 0 1 1-1z M14 2.8v4.5h4.5" {S}/><path d="M8.5 11h7M8.5 14h7" {S}/><rect x="8.5" y="16.5" width="7" height="2.5" rx=".5" {F}/>',
    'doc.gear': f'<path d="M13 21H6.5a1 1 0 0 1-1-1V3.8a1 1 0 0 1 1-1h7.5l4.5 4.5V11 M14 2.8v4.5h4.5" {S}/><circle cx="17.5" cy="17.5" r="2.2" {S}/><path d="M17.5 13.5v1.3M17.5 20.2v1.3M13.5 17.5h1.3M20.2 17.5h1.3" {S}/>',
    'question': f'<circle cx="12" cy="12" r="9" {S}/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5" {S}/><circle cx="12" cy="17" r="1.1" {F}/>',
    'folder': f'<path d="M3 6.5a1.5 1.5 0 0 1 1.5-1.5h4.7l2 2.2h8.3A1.5 1.5 0 0 1 21 8.7v9.8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z M3 10h18" {S}/>',
    'import': f'<rect x="7.5" y="7.5" width="13" height="13" rx="2" {S}/><path d="M4.5 15.5V5a1.5 1.5 0 0 1 1.5-1.5h10.5 M14 10.5v6.5M11.3 14.3 14 17l2.7-2.7" {S}/>',
    'add.grid': f'<rect x="7.5" y="7.5" width="13" height="13" rx="2" {S}/><path d="M4.5 15.5V5a1.5 1.5 0 0 1 1.5-1.5h10.5 M14 11v6M11 14h6" {S}/>',
    'tablet.forward': f'<rect x="3" y="4" width="12.5" height="16" rx="2" {S}/><path d="M8 17h2.5 M14 12h7.5M18.5 9l3 3-3 3" {S}/>',
    'list.portrait': f'<rect x="4.5" y="2.8" width="15" height="18.4" rx="2" {S}/><path d="M11 8h5.5M11 12h5.5M11 16h5.5" {S}/><g {F}><circle cx="8" cy="8" r="1.1"/><circle cx="8" cy="12" r="1.1"/><circle cx="8" cy="16" r="1.1"/></g>',
    'list': f'<rect x="2.8" y="4.5" width="18.4" height="15" rx="2" {S}/><path d="M10 9h7.5M10 12h7.5M10 15h7.5" {S}/><g {F}><circle cx="6.8" cy="9" r="1.1"/><circle cx="6.8" cy="12" r="1.1"/><circle cx="6.8" cy="15" r="1.1"/></g>',
    'sidebar.right': f'<rect x="3" y="4.5" width="18" height="15" rx="2" {S}/><path d="M14.5 4.5v15" {S}/><path d="M17 8h1.8M17 11h1.8M17 14h1.8" {S}/>',
    'replace': f'<path d="M19.5 10A7.7 7.7 0 0 0 5.5 7.5M4.5 14a7.7 7.7 0 0 0 14 2.5" {S}/><path d="M5.5 3.5v4h4M18.5 20.5v-4h-4" {S}/>',
    'waveform': f'<path d="M2.5 12.5h4l2-5 3.5 11 3-9 2 3h4.5" {S}/>',
    'check.circle': f'<circle cx="12" cy="12" r="9.5" {F}/><path d="m7.5 12.3 3 3 6-6.3" fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>',
    'plus.circle': f'<circle cx="12" cy="12" r="9" {S}/><path d="M12 7.5v9M7.5 12h9" {S}/>',
    'copy': f'<rect x="8" y="8" width="12.5" height="12.5" rx="2" {S}/><path d="M16 5V5a1.5 1.5 0 0 0-1.5-1.5H5A1.5 1.5 0 0 0 3.5 5v9.5A1.5 1.5 0 0 0 5 16" {S}/>',
    'quote': f'<path d="M4 6h16M4 10.5h10M4 15h16M4 19.5h10" {S}/>',
    'warning': f'<path d="M10.3 4.2a2 2 0 0 1 3.4 0l7.4 13a2 2 0 0 1-1.7 3H4.6a2 2 0 0 1-1.7-3z" {S}/><path d="M12 9.5v4.5" {S}/><circle cx="12" cy="17" r="1.1" {F}/>',
    'warning.fill': f'<path d="M10.3 4.2a2 2 0 0 1 3.4 0l7.4 13a2 2 0 0 1-1.7 3H4.6a2 2 0 0 1-1.7-3z" {F}/><path d="M12 9.5v4.5" fill="none" stroke="#fff" stroke-width="2" stroke-linecap="round"/><circle cx="12" cy="17" r="1.1" fill="#fff"/>',
    'bolt': f'<path d="M13.5 2.5 5 13.5h6l-1 8 8.5-11h-6z" {F}/>',
    'lock': f'<rect x="4.5" y="10.5" width="15" height="10.5" rx="2" {F}/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3" {S}/>',
    'people.gear': f'<circle cx="8.5" cy="8" r="3" {S}/><path d="M3 19.5a5.5 5.5 0 0 1 10.5-2.3" {S}/><circle cx="15.5" cy="7" r="2.5" {S}/><circle cx="18" cy="17.5" r="2.2" {S}/><path d="M18 13.5v1.3M18 20.2v1.3M14 17.5h1.3M20.7 17.5h1.3" {S}/>',
    'number': f'<path d="M9.5 3.5 7.5 20.5M16.5 3.5l-2 17M4 8.5h16.5M3.5 15.5H20" {S}/>',
    'text.plus': f'<path d="M3.5 6h13M3.5 10.5h9M3.5 15h6" {S}/><path d="M17.5 12.5v8M13.5 16.5h8" {S}/>',
    'square': f'<rect x="4" y="4" width="16" height="16" rx="3" {S}/>',
    'check.square': f'<rect x="3.5" y="3.5" width="17" height="17" rx="3.5" {F}/><path d="m7.5 12.3 3 3 6-6.3" fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>',
    'hammer': f'<path d="M4 20 13 11" {S}/><path d="M10.5 5.5 14 2.5l7 7-3 3-2-2-3 3-3.5-3.5 3-3z" {F}/>',
    'plus': f'<path d="M12 5v14M5 12h14" {S}/>',
    'uturn.backward': f'<path d="M9 14 4.5 9.5 9 5" {S}/><path d="M4.5 9.5h10a5 5 0 0 1 0 10H11" {S}/>',
    'brand': f'<circle cx="12" cy="12" r="9" {S}/><path d="M7 12h2.5l1.5-3.5 2.5 7 1.5-3.5h2" {S}/>',
    'align.center': f'<path d="M12 3v18" {S}/><rect x="5" y="6.5" width="14" height="4" rx="1" {S}/><rect x="7.5" y="13.5" width="9" height="4" rx="1" {S}/>',
    'plus.minus': f'<path d="M7 4v7M3.5 7.5h7M13.5 17.5h7M18 4 6 20" {S}/>',
    'arrow.down': f'<path d="M12 4v16M6 14l6 6 6-6" {S}/>',
    'arrow.up': f'<path d="M12 20V4M6 10l6-6 6 6" {S}/>',
    'question.square': f'<rect x="3.5" y="3.5" width="17" height="17" rx="3" {S}/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5" {S}/><circle cx="12" cy="17" r="1.1" {F}/>',
    'waveform.path': f'<path d="M2.5 12h2.5l1.5-4 2 9 2.5-13 2.5 16 2-11 1.5 5h4.5" {S}/>',
    'arrow.right.circle': f'<circle cx="12" cy="12" r="9" {S}/><path d="M7.5 12h9M13 8.5l3.5 3.5-3.5 3.5" {S}/>',
    'quote.opening': f'<path d="M10 6.5c-3 .8-4.5 3-4.5 6.5v4.5h4.5V13H7.5 M18.5 6.5c-3 .8-4.5 3-4.5 6.5v4.5h4.5V13H16" {S}/>',
    'info.circle': f'<circle cx="12" cy="12" r="9" {S}/><path d="M12 11v6" {S}/><circle cx="12" cy="7.8" r="1.1" {F}/>',
    'wand': f'<path d="M4 20 15 9M13 7l4 4" {S}/><path d="M18 2.5l.8 1.7 1.7.8-1.7.8-.8 1.7-.8-1.7-1.7-.8 1.7-.8zM7.5 4l.5 1 1 .5-1 .5-.5 1-.5-1-1-.5 1-.5zM19.5 13l.5 1 1 .5-1 .5-.5 1-.5-1-1-.5 1-.5z" {F}/>',
    # The research roles, the role menu and the readiness verdicts.
    'target': f'<circle cx="12" cy="12" r="8.5" {S}/><circle cx="12" cy="12" r="4.8" {S}/><circle cx="12" cy="12" r="1.4" {F}/>',
    'people': f'<circle cx="9" cy="8" r="3.2" {S}/><path d="M3 19.5c.4-3.4 2.8-5.5 6-5.5s5.6 2.1 6 5.5" {S}/><circle cx="16.5" cy="8.5" r="2.6" {S}/><path d="M17 13.8c2.4.3 3.9 2.2 4.2 5" {S}/>',
    'checklist': f'<path d="m3.5 6.5 1.8 1.8 3-3.3M3.5 13.5l1.8 1.8 3-3.3M3.5 19.5h.01" {S}/><path d="M11.5 7h9M11.5 13.5h9M11.5 19.5h9" {S}/>',
    'chevron.updown': f'<path d="m8 9.5 4-4 4 4M8 14.5l4 4 4-4" {S}/>',
    'check.circle.open': f'<circle cx="12" cy="12" r="9" {S}/><path d="m8 12.2 2.8 2.8 5.2-5.6" {S}/>',
    # The data quality cards: missing-data tiles, imputation, cleaning.
    'rect.stack.check': f'<rect x="3.5" y="8" width="17" height="12.5" rx="2" {S}/><path d="M6 5.5h12M8 3h8" {S}/><path d="m8.5 14.2 2.4 2.4 4.6-4.6" {S}/>',
    'square.dashed': f'<rect x="3.5" y="3.5" width="17" height="17" rx="2.5" stroke-dasharray="3 2.6" {S}/>',
    # The SEM & CFA screen: factors, templates, RMSEA and staging with the diagram.
    'circle.dashed': f'<circle cx="12" cy="12" r="8.5" stroke-dasharray="3 2.6" {S}/>',
    'circle.dashed.inset': f'<circle cx="12" cy="12" r="8.5" stroke-dasharray="3 2.6" {S}/><circle cx="12" cy="12" r="4.2" {F}/>',
    'arrow.down.right': f'<path d="M6 6l12 12M18 9.5V18H9.5" {S}/>',
    'doc.plus': f'<path d="M12.5 21H6.5a1 1 0 0 1-1-1V3.8a1 1 0 0 1 1-1h7.5l4.5 4.5V12 M14 2.8v4.5h4.5" {S}/><path d="M17.5 14.5v6M14.5 17.5h6" {S}/>',
    'grid.1x2': f'<rect x="3.5" y="4" width="17" height="16" rx="2" {S}/><path d="M3.5 12h17" {S}/>',
    'wand.stars': f'<path d="M4 20 14.5 9.5M12.5 7.5l4 4" {S}/><path d="M18.5 2.5l.9 1.9 1.9.9-1.9.9-.9 1.9-.9-1.9-1.9-.9 1.9-.9zM8 3.5l.6 1.2 1.2.6-1.2.6-.6 1.2-.6-1.2-1.2-.6 1.2-.6zM19 13.5l.6 1.2 1.2.6-1.2.6-.6 1.2-.6-1.2-1.2-.6 1.2-.6z" {F}/>',
    'eraser': f'<path d="M9 20.5h11.5M4.6 14.4l9.6-9.6a1.5 1.5 0 0 1 2.1 0l3.9 3.9a1.5 1.5 0 0 1 0 2.1L11 20.5H8.2l-3.6-3.6a1.5 1.5 0 0 1 0-2.5z" {S}/><path d="m9.5 9.5 5.9 5.9" {S}/>',
    'dot.scope': f'<circle cx="12" cy="12" r="7.5" {S}/><path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3" {S}/><circle cx="12" cy="12" r="1.8" {F}/>',
    'ruler': f'<rect x="2.5" y="8" width="19" height="8" rx="1.5" {S}/><path d="M6.5 8v3.5M10.5 8v2.5M14.5 8v3.5M18.5 8v2.5" {S}/>',
    'link': f'<path d="M10 14a4 4 0 0 0 5.7 0l3.5-3.5a4 4 0 0 0-5.7-5.7l-1.2 1.2" {S}/><path d="M14 10a4 4 0 0 0-5.7 0l-3.5 3.5a4 4 0 0 0 5.7 5.7l1.2-1.2" {S}/>',
    'percent': f'<path d="M18.5 5.5 5.5 18.5" {S}/><circle cx="7" cy="7" r="2.5" {S}/><circle cx="17" cy="17" r="2.5" {S}/>',
    'arrows.leftright': f'<path d="M3.5 12h17M7.5 8l-4 4 4 4M16.5 8l4 4-4 4" {S}/>',
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, body in ICONS.items():
        with open(os.path.join(OUT, name + '.svg'), 'w') as f:
            f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">{body}</svg>\n')
    with open(os.path.join(OUT, 'icons.qrc'), 'w') as f:
        f.write('<RCC>\n  <qresource prefix="/icons">\n')
        for name in sorted(ICONS):
            f.write(f'    <file>{name}.svg</file>\n')
        f.write('  </qresource>\n</RCC>\n')

if __name__ == '__main__':
    main()
