// Writes tests/fixtures/numbers/survey.numbers with the spreadsheet package the importer runs
// (npm xlsx@0.18.5, installed in resources/ by zentra.sh). Run from the repository root:
//   node tools/make_numbers_fixture.js
const path = require('path');
const XLSX = require(path.resolve('resources/node_modules/xlsx'));
const template = require(path.resolve('resources/node_modules/xlsx/dist/xlsx.zahl.js'));

const sheet = XLSX.utils.aoa_to_sheet([['id', 'score', 'group'], [1, 4.5, 'a'], [2, 3, 'b'], [3, null, 'c']]);
const book = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(book, sheet, 'Survey');
XLSX.writeFile(book, 'tests/fixtures/numbers/survey.numbers', {bookType: 'numbers', numbers: template, compression: true});
