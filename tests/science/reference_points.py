"""Reference values for the oxygen compensation from TEOS-10's own package
(python3-gsw), an implementation independent of ours. One point a line:

  rho T S P VALUE        density of sea water, kg/m3, at in-situ temperature T
                         (ITS-90), practical salinity S, sea pressure P (dbar)
  sol T S S0 VALUE       the salinity part of the solubility, per volume:
                         O2sol(S) rho(S) / (O2sol(S0) rho(S0)) at the surface

gsw's solubility is Garcia & Gordon's fit per kilogram; multiplied by the
density it is per volume, which is what the optode's fit (their volumetric
one) gives. gsw evaluates the fit at the IPTS-68 temperature 1.00024 * pt; pt
is passed as T / 1.00024 so both take the same temperature."""
import sys

import gsw

TEMPERATURES = [-2, 0, 2, 5, 10, 15, 20, 25, 30, 35, 40]
SALINITIES = [0, 2, 5, 10, 20, 30, 33, 35, 38, 40, 42]
PRESSURES = [0, 10, 100, 500, 1000, 2000, 3000, 4000, 5000, 6000]


def density(t, sp, p):
    sa = sp * 35.16504 / 35  # Absolute Salinity of the reference composition, no position
    return float(gsw.rho(sa, gsw.CT_from_t(sa, t, p), p))


def volumetric_solubility(t, sp):
    return float(gsw.O2sol_SP_pt(sp, t / 1.00024)) * density(t, sp, 0)


def main():
    out = sys.stdout
    for t in TEMPERATURES:
        for s in SALINITIES:
            for p in PRESSURES:
                out.write("rho %r %r %r %r\n" % (t, s, p, density(t, s, p)))
            for s0 in (0, 35):
                ratio = volumetric_solubility(t, s) / volumetric_solubility(t, s0)
                out.write("sol %r %r %r %r\n" % (t, s, s0, ratio))


if __name__ == "__main__":
    main()
