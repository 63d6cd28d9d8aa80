// Prints Material 3 reference values from @material/material-color-utilities:
// the light and dark tonal-spot schemes (contrast 0, default spec version) for a set
// of seeds, the seeds' HCT coordinates, a few tonal-palette tones and
// HCT -> ARGB solutions. Run it from a scratch folder outside the source tree:
//   mkdir /tmp/mcu && cd /tmp/mcu && npm install @material/material-color-utilities@0.4.0
//   cp <this file> . && node make_reference.mjs > material_color_reference.json
import {readFileSync} from 'node:fs';
import {register} from 'node:module';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

// Version 0.4.0 of the package has a few relative imports without their
// ".js" extension, which Node's ES module resolver refuses; this hook retries
// such a specifier with the extension added.
register('data:text/javascript,' + encodeURIComponent(`
export async function resolve(specifier, context, next) {
  try {
    return await next(specifier, context);
  } catch (error) {
    if (specifier.startsWith('.') && !specifier.endsWith('.js')) return next(specifier + '.js', context);
    throw error;
  }
}`));
const {Hct, SchemeTonalSpot, TonalPalette, MaterialDynamicColors} =
    await import('@material/material-color-utilities');

const packageDir = dirname(fileURLToPath(import.meta.resolve('@material/material-color-utilities')));
const pkg = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));

const seeds = [0xFFE83E8C, 0xFF6750A4, 0xFF7048E8, 0xFF00FF00, 0xFF0000FF,
               0xFFFF0000, 0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF00BCD4, 0xFFFFEB3B];
const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'primaryFixed', 'primaryFixedDim', 'onPrimaryFixed', 'onPrimaryFixedVariant',
  'secondaryFixed', 'secondaryFixedDim', 'onSecondaryFixed', 'onSecondaryFixedVariant',
  'tertiaryFixed', 'tertiaryFixedDim', 'onTertiaryFixed', 'onTertiaryFixedVariant',
  'background', 'onBackground', 'surface', 'onSurface',
  'surfaceVariant', 'onSurfaceVariant', 'outline', 'outlineVariant',
  'shadow', 'scrim', 'inverseSurface', 'inverseOnSurface', 'inversePrimary',
  'surfaceTint', 'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer',
  'surfaceContainerHigh', 'surfaceContainerHighest',
];
const hex = (argb) => '#' + ((argb >>> 0) & 0xFFFFFF).toString(16).padStart(6, '0').toUpperCase();
const round = (x) => Math.round(x * 1e6) / 1e6;

const colors = new MaterialDynamicColors();
const schemes = [false, true].flatMap((isDark) => seeds.map((seed) => {
  const scheme = new SchemeTonalSpot(Hct.fromInt(seed), isDark, 0);
  const out = {};
  for (const role of roles) out[role] = hex(colors[role]().getArgb(scheme));
  return {seed: hex(seed), dark: isDark, roles: out};
}));

const hct = seeds.map((seed) => {
  const h = Hct.fromInt(seed);
  return {argb: hex(seed), hue: round(h.hue), chroma: round(h.chroma), tone: round(h.tone)};
});

const solverInputs = [];
for (const hue of [0, 27.4, 90, 145.5, 200, 282.8, 359]) {
  for (const chroma of [0, 16, 48, 120]) {
    for (const tone of [0, 10, 40, 50.5, 90, 99, 100]) solverInputs.push([hue, chroma, tone]);
  }
}
const solved = solverInputs.map(([hue, chroma, tone]) =>
  ({hue, chroma, tone, argb: hex(Hct.from(hue, chroma, tone).toInt())}));

const tones = [0, 4, 5, 6, 10, 12, 17, 20, 22, 24, 25, 30, 35, 40, 50, 60, 70, 80, 87, 90, 92, 94, 95, 96, 98, 99, 100];
const palettes = [[282.8, 36], [0, 16], [120, 0], [25, 84], [60, 200], [100, 48], [104.9, 48], [105, 48], [112, 36], [124.9, 60], [125, 60]].map(([hue, chroma]) => {
  const p = TonalPalette.fromHueAndChroma(hue, chroma);
  const t = {};
  for (const tone of tones) t[tone] = hex(p.tone(tone));
  return {hue, chroma, tones: t};
});

console.log(JSON.stringify({
  generator: `${pkg.name} ${pkg.version}: new SchemeTonalSpot(Hct.fromInt(seed), isDark, 0) (default spec version), MaterialDynamicColors roles`,
  schemes, hct, solved, palettes,
}, null, 1));
