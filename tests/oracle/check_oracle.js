#!/usr/bin/env node
// Offline Oracle syntax check of the statements the library sends.
//
//   node check_oracle.js DIR        checks every DIR/<name>.sql against DIR/<name>.binds
//   node check_oracle.js --self-test
//
// Each text must be exactly one statement that the PL/SQL grammar accepts:
//   * a SQL statement carries no trailing ";";
//   * an anonymous block is complete, "BEGIN ... END;";
//   * SET ROLE, which the grammar lacks, must have the shape
//     SET ROLE VARDO_USER IDENTIFIED BY "<password>"  (no binds, no double quote in the password).
// The bind names in the text (":name", case-insensitive) must equal the names the code binds,
// listed one per line in the .binds file.
'use strict';
const fs = require('fs');
const path = require('path');
const { antlr4tsSQL, SQLDialect, PlSqlLexer, Token, PredictionMode } = require('antlr4ts-sql');

const dialect = new antlr4tsSQL(SQLDialect.PLSQL);
const SET_ROLE = /^SET ROLE VARDO_USER IDENTIFIED BY "[^"\x00-\x1f]+"$/;

// Parses one unit statement (the grammar's script rule splits some valid statements, such as a
// three-part routine name at the end of a condition, into several) and reports what follows it.
// The fast SLL prediction is tried first; only a text it rejects is parsed again with full LL.
function parseWith(text, mode) {
  const errors = [];
  const listener = {
    syntaxError: (_r, _o, line, col, msg) => errors.push(`${line}:${col} ${String(msg).slice(0, 160)}`),
  };
  const tokens = dialect.getTokens(text, [listener]);
  const parser = dialect.getParser(tokens, [listener]);
  parser.interpreter.setPredictionMode(mode);
  const unit = parser.unit_statement();
  const rest = [];
  for (let i = 1; tokens.LT(i).type !== Token.EOF; i++) rest.push(tokens.LT(i));
  tokens.fill();
  return { errors, unit, rest, tokens: tokens.getTokens() };
}

function parse(text) {
  const fast = parseWith(text, PredictionMode.SLL);
  const clean = fast.errors.length === 0 && (fast.rest.length === 0 || (fast.rest.length === 1 && fast.rest[0].type === PlSqlLexer.SEMICOLON));
  return clean ? fast : parseWith(text, PredictionMode.LL);
}

function tokenText(text, tok) {
  return text.substring(tok.startIndex, tok.stopIndex + 1);
}

function bindNamesOf(text, tokens) {
  const names = new Set();
  for (const t of tokens) {
    if (t.type !== PlSqlLexer.BINDVAR) continue;
    let n = tokenText(text, t).replace(/^:\s*/, '');
    n = n.startsWith('"') ? n.slice(1, -1) : n.toUpperCase();
    names.add(n);
  }
  return names;
}

// Returns the list of problems of one statement (empty when it passes).
function checkStatement(text, boundNames) {
  const problems = [];
  const bound = new Set(boundNames.map((n) => n.toUpperCase()));
  if (text.trim() === '') return ['empty statement'];
  if (/^\s*SET\s+ROLE\b/i.test(text)) {
    if (!SET_ROLE.test(text)) problems.push('SET ROLE does not have the shape SET ROLE VARDO_USER IDENTIFIED BY "<password>"');
    if (bound.size) problems.push(`SET ROLE takes no binds, code binds ${[...bound].join(', ')}`);
    return problems;
  }
  const { errors, unit, rest, tokens } = parse(text);
  for (const e of errors) problems.push(`syntax: ${e}`);
  const isBlock = unit.childCount > 0 && unit.getChild(0).constructor.name === 'Anonymous_blockContext';
  const trailingSemicolon = rest.length > 0 && rest[0].type === PlSqlLexer.SEMICOLON;
  const trimmed = text.trim();
  if (isBlock) {
    if (!/\bEND\s*;$/i.test(trimmed)) problems.push('block does not end with "END;"');
    if (trailingSemicolon) problems.push('";" after the block');
  } else if (trailingSemicolon || trimmed.endsWith(';')) {
    problems.push('SQL statement ends with ";"');
  }
  if (rest.length > (trailingSemicolon ? 1 : 0)) problems.push('more than one statement');
  const inText = bindNamesOf(text, tokens);
  const upperText = new Set([...inText].map((n) => n.toUpperCase()));
  for (const n of upperText) if (!bound.has(n)) problems.push(`bind :${n} in the text is not bound by the code`);
  for (const n of bound) if (!upperText.has(n)) problems.push(`code binds ${n}, which the text does not use`);
  return problems;
}

function checkDir(dir) {
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.sql')).sort();
  if (!files.length) {
    console.error(`no statements in ${dir}`);
    return 2;
  }
  let failed = 0;
  for (const f of files) {
    const name = f.slice(0, -4);
    const text = fs.readFileSync(path.join(dir, f), 'utf8');
    const bindsFile = path.join(dir, `${name}.binds`);
    if (!fs.existsSync(bindsFile)) {
      console.log(`FAIL ${name}: no ${name}.binds`);
      failed++;
      continue;
    }
    const binds = fs.readFileSync(bindsFile, 'utf8').split('\n').map((l) => l.trim()).filter(Boolean);
    const problems = checkStatement(text, binds);
    if (problems.length) {
      failed++;
      console.log(`FAIL ${name}:\n  ${problems.join('\n  ')}`);
    } else {
      console.log(`ok   ${name}`);
    }
  }
  console.log(`${files.length - failed} of ${files.length} statements pass`);
  return failed ? 1 : 0;
}

// The wrapper's own rules, each shown by one text that passes and texts that must fail.
function selfTest() {
  const cases = [
    ['select', 'select a from t where b = :x', ['X'], true],
    ['three-part routine in a condition', 'SELECT A FROM T WHERE C = VARDO.PKG_VARDO.GET_EMPRESA', [], true],
    ['bind case-insensitive', 'select a from t where b = :Data', ['DATA'], true],
    ['bind missing in code', 'select a from t where b = :x and c = :y', ['x'], false],
    ['bind missing in text', 'select a from t', ['x'], false],
    ['colon in string', "select 'a:b' from dual", [], true],
    ['trailing semicolon', 'select 1 from dual;', [], false],
    ['two statements', 'select 1 from dual; select 2 from dual', [], false],
    ['syntax error', 'select a from where', [], false],
    ['block', 'BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;', ['empresa'], true],
    ['block without END;', 'BEGIN VARDO.SET_NLS_PARAMETERS; END', [], false],
    ['block without END', 'BEGIN VARDO.SET_NLS_PARAMETERS;', [], false],
    ['set role', 'SET ROLE VARDO_USER IDENTIFIED BY "senha"', [], true],
    ['set role unquoted', 'SET ROLE VARDO_USER IDENTIFIED BY senha', [], false],
    ['set role other role', 'SET ROLE DBA IDENTIFIED BY "senha"', [], false],
    ['set role injected', 'SET ROLE VARDO_USER IDENTIFIED BY "a" "b"', [], false],
    ['set role semicolon', 'SET ROLE VARDO_USER IDENTIFIED BY "senha";', [], false],
    ['empty', '  ', [], false],
  ];
  let bad = 0;
  for (const [name, text, binds, ok] of cases) {
    const problems = checkStatement(text, binds);
    if ((problems.length === 0) !== ok) {
      bad++;
      console.log(`FAIL self-test ${name}: expected ${ok ? 'pass' : 'failure'}; ${problems.join('; ')}`);
    }
  }
  console.log(`${cases.length - bad} of ${cases.length} self-test cases behave`);
  return bad ? 1 : 0;
}

if (require.main === module) {
  const arg = process.argv[2];
  if (!arg) {
    console.error('usage: check_oracle.js DIR | --self-test');
    process.exit(2);
  }
  process.exit(arg === '--self-test' ? selfTest() : checkDir(arg));
}

module.exports = { checkStatement };
